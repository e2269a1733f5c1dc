/*
 * Presents files on a device as standard C++ streams, with one buffer class for writing and one
 * for reading. Each buffer opens the file through its adapter, sizes its memory from the adapter's
 * answer and tracks the file position in m_Offset, since every transfer names its offset
 * explicitly. Output collects in the put area until overflow, sync or close flushes it; input is
 * fetched by underflow when the get area runs out. Adapter errors are stored in m_Error, and the
 * stream classes turn failed opens and closes into failbit.
 */
#include <algorithm>

#include "genapi/Filestream.h"
#include "genapi/GCException.h"

namespace GenApi_3_1 {

using GenICam::GenericException;

namespace {
// An access buffer larger than this is used in pieces of this size.
constexpr int64_t kMaxStreamBuffer = 1 << 20;
} // namespace

// ---- Output ----

ODevFileStreamBuf::~ODevFileStreamBuf() {
    // Flushes what is still buffered and closes the file; a failure here has no way to reach the
    // caller, so call close() first to learn of it.
    close();
}

ODevFileStreamBuf* ODevFileStreamBuf::open(INodeMap* pInterface, const char* pFileName,
                                           std::ios_base::openmode mode) {
    // An open buffer refuses a second open and leaves the current file untouched.
    if (m_Open)
        return nullptr;
    m_Error.clear();
    try {
        if (!m_Adapter.attach(pInterface))
            throw ACCESS_EXCEPTION("The device has no file access features");
        m_Adapter.openFile(pFileName, mode);
        // The clamp guarantees at least one byte, which overflow relies on: a reported 0 becomes
        // 1, and 5 MiB becomes 1 MiB.
        int64_t size = std::clamp<int64_t>(m_Adapter.getBufSize(pFileName, mode), 1, kMaxStreamBuffer);
        m_Buffer.assign(static_cast<size_t>(size), 0);
        setp(m_Buffer.data(), m_Buffer.data() + m_Buffer.size());
        m_Name = pFileName;
        m_Offset = 0;
        m_Open = true;
        return this;
    } catch (const GenericException& e) {
        m_Error = e.GetDescription();
        return nullptr;
    }
}

bool ODevFileStreamBuf::Flush() {
    int64_t n = pptr() - pbase();
    // An empty put area succeeds without contacting the device, so repeated syncs cost nothing.
    if (n == 0)
        return true;
    try {
        m_Offset += m_Adapter.write(pbase(), m_Offset, n, m_Name.c_str());
        setp(m_Buffer.data(), m_Buffer.data() + m_Buffer.size());
        return true;
    } catch (const GenericException& e) {
        m_Error = e.GetDescription();
        return false;
    }
}

ODevFileStreamBuf::int_type ODevFileStreamBuf::overflow(int_type c) {
    if (!m_Open || !Flush())
        return traits_type::eof();
    // An eof argument asks for a flush without a character; not_eof turns it into a value that
    // signals success.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    // There is room for the character because Flush has just emptied a buffer of at least one
    // byte.
    pbump(1);
    return c;
}

int ODevFileStreamBuf::sync() {
    return m_Open && Flush() ? 0 : -1;
}

ODevFileStreamBuf* ODevFileStreamBuf::close() {
    if (!m_Open)
        return nullptr;
    // Pending bytes have to go out while the file is still open on the device. The close is
    // attempted even if this fails.
    bool ok = Flush();
    try {
        m_Adapter.closeFile(m_Name.c_str());
    } catch (const GenericException& e) {
        // After a failed flush its message is kept, as the earlier cause, rather than the one from
        // closing.
        if (ok)
            m_Error = e.GetDescription();
        ok = false;
    }
    m_Open = false;
    // Without a put area the next character goes to overflow, which fails because m_Open is false.
    setp(nullptr, nullptr);
    return ok ? this : nullptr;
}

ODevFileStream::ODevFileStream()
    : std::ostream(nullptr) {
    // The base class is constructed before m_Buf exists, so it starts with a null buffer.
    // Installing the real one here also clears the badbit that the null buffer caused.
    std::ios::rdbuf(&m_Buf);
}

ODevFileStream::ODevFileStream(INodeMap* pInterface, const char* pFileName, std::ios_base::openmode mode)
    : ODevFileStream() {
    open(pInterface, pFileName, mode);
}

ODevFileStream::~ODevFileStream() = default;

void ODevFileStream::open(INodeMap* pInterface, const char* pFileName, std::ios_base::openmode mode) {
    // Clears error bits left from an earlier failed use, so that a stream object can be reopened.
    if (m_Buf.open(pInterface, pFileName, mode))
        clear();
    else
        setstate(std::ios_base::failbit);
}

void ODevFileStream::close() {
    if (!m_Buf.close())
        setstate(std::ios_base::failbit);
}

// ---- Input ----

IDevFileStreamBuf::~IDevFileStreamBuf() {
    close();
}

IDevFileStreamBuf* IDevFileStreamBuf::open(INodeMap* pInterface, const char* pFileName,
                                           std::ios_base::openmode mode) {
    if (m_Open)
        return nullptr;
    m_Error.clear();
    try {
        if (!m_Adapter.attach(pInterface))
            throw ACCESS_EXCEPTION("The device has no file access features");
        // Reading is added to whatever mode the caller passed.
        m_Adapter.openFile(pFileName, mode | std::ios_base::in);
        int64_t size =
            std::clamp<int64_t>(m_Adapter.getBufSize(pFileName, std::ios_base::in), 1, kMaxStreamBuffer);
        m_Buffer.assign(static_cast<size_t>(size), 0);
        // All three pointers are equal, so the get area is empty and the first read goes to
        // underflow.
        setg(m_Buffer.data(), m_Buffer.data(), m_Buffer.data());
        m_Name = pFileName;
        m_Offset = 0;
        m_Open = true;
        return this;
    } catch (const GenericException& e) {
        m_Error = e.GetDescription();
        return nullptr;
    }
}

IDevFileStreamBuf::int_type IDevFileStreamBuf::underflow() {
    // Characters still buffered are returned without a device access, and the position does not
    // move.
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!m_Open)
        return traits_type::eof();
    std::streamsize got;
    try {
        got = m_Adapter.read(m_Buffer.data(), m_Offset, static_cast<std::streamsize>(m_Buffer.size()),
                             m_Name.c_str());
    } catch (const GenericException& e) {
        m_Error = e.GetDescription();
        throw; // the stream turns it into its bad state
    }
    // Nothing read means end of file; m_Offset stays, so a later call asks for the same position
    // again.
    if (got <= 0)
        return traits_type::eof();
    m_Offset += got;
    // The get area ends after the bytes received, not at the buffer's end: 10 bytes in a 512-byte
    // buffer expose just those 10.
    setg(m_Buffer.data(), m_Buffer.data(), m_Buffer.data() + got);
    return traits_type::to_int_type(*gptr());
}

IDevFileStreamBuf* IDevFileStreamBuf::close() {
    if (!m_Open)
        return nullptr;
    // Marked closed and emptied before the device is asked, so the buffer counts as closed even if
    // closeFile throws.
    m_Open = false;
    setg(nullptr, nullptr, nullptr);
    try {
        m_Adapter.closeFile(m_Name.c_str());
        return this;
    } catch (const GenericException& e) {
        m_Error = e.GetDescription();
        return nullptr;
    }
}

IDevFileStream::IDevFileStream()
    : std::istream(nullptr) {
    std::ios::rdbuf(&m_Buf);
}

IDevFileStream::IDevFileStream(INodeMap* pInterface, const char* pFileName, std::ios_base::openmode mode)
    : IDevFileStream() {
    open(pInterface, pFileName, mode);
}

IDevFileStream::~IDevFileStream() = default;

void IDevFileStream::open(INodeMap* pInterface, const char* pFileName, std::ios_base::openmode mode) {
    if (m_Buf.open(pInterface, pFileName, mode))
        clear();
    else
        setstate(std::ios_base::failbit);
}

void IDevFileStream::close() {
    // Closing a stream that is not open also sets failbit, because the buffer returns null for it.
    if (!m_Buf.close())
        setstate(std::ios_base::failbit);
}

} // namespace GenApi_3_1
