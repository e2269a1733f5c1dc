// Device files over the GenICam file access features (FileSelector,
// FileOperationSelector, FileOpenMode, FileAccessBuffer, FileAccessOffset,
// FileAccessLength, FileOperationExecute, FileOperationStatus,
// FileOperationResult, FileSize).
//
// FileProtocolAdapter runs the protocol: select the file, choose the
// operation, execute it, wait until it is done and check that the device
// reports "Success". Every failure the device reports, a feature the node map
// lacks and an operation that does not finish within the time-out (10 s by
// default) raise a GenICam exception. ODevFileStream and IDevFileStream are
// standard streams over it; a failure puts the stream into a failed state
// (good() is false) and keeps the error's text.
//
// Each operation holds the node map's lock, so other threads cannot change
// the selectors in between.
#pragma once

#include <cstdint>
#include <ios>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "genapi/GCTypes.h"

namespace GenApi_3_1 {

struct INodeMap;

class FileProtocolAdapter {
public:
    FileProtocolAdapter() = default;
    virtual ~FileProtocolAdapter() = default;

    // False when the node map lacks a feature the protocol needs.
    bool attach(INodeMap* pInterface);
    // out or trunc opens for writing, in for reading (in|out: ReadWrite when
    // the device offers it).
    bool openFile(const char* pFileName, std::ios_base::openmode mode);
    bool closeFile(const char* pFileName);
    // Writes len bytes at the file offset in pieces of the access buffer's
    // length; returns the bytes written.
    std::streamsize write(const char* buf, int64_t offs, int64_t len, const char* pFileName);
    // Reads up to len bytes from the file offset; fewer at the end of the file.
    std::streamsize read(char* buf, int64_t offs, std::streamsize len, const char* pFileName);
    // The access buffer's length: the largest piece one operation moves.
    int64_t getBufSize(const char* pFileName, std::ios_base::openmode mode);
    bool deleteFile(const char* pFileName);
    // FileSize of the file, -1 when the device does not tell.
    int64_t getFileSize(const char* pFileName);
    void setTimeout(uint32_t milliseconds) { m_TimeoutMs = milliseconds; }

private:
    INodeMap& Map() const;
    void Prepare(const char* fileName, const char* operation);
    int64_t ExecuteAndCheck(const char* fileName, const char* operation);

    INodeMap* m_pMap = nullptr;
    uint32_t m_TimeoutMs = 10000;
};

// Writes a device file through an access-buffer-sized buffer.
class ODevFileStreamBuf : public std::streambuf {
public:
    ODevFileStreamBuf() = default;
    ~ODevFileStreamBuf() override;
    ODevFileStreamBuf* open(INodeMap* pInterface, const char* pFileName,
                            std::ios_base::openmode mode = std::ios_base::out | std::ios_base::trunc);
    ODevFileStreamBuf* close();
    bool is_open() const { return m_Open; }
    const std::string& lastError() const { return m_Error; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool Flush();

    FileProtocolAdapter m_Adapter;
    std::string m_Name;
    std::vector<char> m_Buffer;
    int64_t m_Offset = 0;
    bool m_Open = false;
    std::string m_Error;
};

// Reads a device file through an access-buffer-sized buffer.
class IDevFileStreamBuf : public std::streambuf {
public:
    IDevFileStreamBuf() = default;
    ~IDevFileStreamBuf() override;
    IDevFileStreamBuf* open(INodeMap* pInterface, const char* pFileName,
                            std::ios_base::openmode mode = std::ios_base::in);
    IDevFileStreamBuf* close();
    bool is_open() const { return m_Open; }
    const std::string& lastError() const { return m_Error; }

protected:
    int_type underflow() override;

private:
    FileProtocolAdapter m_Adapter;
    std::string m_Name;
    std::vector<char> m_Buffer;
    int64_t m_Offset = 0;
    bool m_Open = false;
    std::string m_Error;
};

class ODevFileStream : public std::ostream {
public:
    ODevFileStream();
    ODevFileStream(INodeMap* pInterface, const char* pFileName,
                   std::ios_base::openmode mode = std::ios_base::out | std::ios_base::trunc);
    ~ODevFileStream() override;
    void open(INodeMap* pInterface, const char* pFileName,
              std::ios_base::openmode mode = std::ios_base::out | std::ios_base::trunc);
    bool is_open() const { return m_Buf.is_open(); }
    void close();
    ODevFileStreamBuf* rdbuf() const { return const_cast<ODevFileStreamBuf*>(&m_Buf); }
    // The text of the failure that made the stream fail.
    const std::string& GetLastError() const { return m_Buf.lastError(); }

private:
    ODevFileStreamBuf m_Buf;
};

class IDevFileStream : public std::istream {
public:
    IDevFileStream();
    IDevFileStream(INodeMap* pInterface, const char* pFileName,
                   std::ios_base::openmode mode = std::ios_base::in);
    ~IDevFileStream() override;
    void open(INodeMap* pInterface, const char* pFileName, std::ios_base::openmode mode = std::ios_base::in);
    bool is_open() const { return m_Buf.is_open(); }
    void close();
    IDevFileStreamBuf* rdbuf() const { return const_cast<IDevFileStreamBuf*>(&m_Buf); }
    const std::string& GetLastError() const { return m_Buf.lastError(); }

private:
    IDevFileStreamBuf m_Buf;
};

} // namespace GenApi_3_1
