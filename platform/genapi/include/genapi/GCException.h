// The GenICam exception family.
//
// Every error the engine raises is a GenericException of one of the kinds
// below. The description names the node path an error travelled through,
// outermost node first ("Node 'Width' -> 'WidthReg': ..."), and the exception
// records the source file and line that raised it.
#pragma once

#include <cstdarg>
#include <exception>
#include <string>
#include <vector>

#include "genapi/GCTypes.h"

#if defined(__GNUC__)
#define ZK_GENICAM_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ZK_GENICAM_PRINTF_FORMAT(fmt, args)
#endif

namespace GenICam_3_1 {

class GenericException : public std::exception {
public:
    GenericException(const char* description, const char* sourceFileName, unsigned int sourceLine);
    GenericException(const char* description, const char* sourceFileName, unsigned int sourceLine,
                     const char* exceptionType);
    ~GenericException() override;
    GenericException(const GenericException&) = default;
    GenericException& operator=(const GenericException&) = default;

    // The text of the error, with the node path when the error came from a node.
    virtual const char* GetDescription() const noexcept;
    // Basename of the source file that raised the error.
    virtual const char* GetSourceFileName() const noexcept;
    virtual unsigned int GetSourceLine() const noexcept;
    // The kind's name, such as "AccessException".
    const char* GetExceptionType() const noexcept { return m_Type.c_str(); }
    // Description, kind, file and line in one text.
    const char* what() const noexcept override;

    // Called by a node the error passes out of: prepends the node's name to the
    // node path shown in the description.
    void AddNodeContext(const std::string& nodeName);

private:
    void Compose();

    std::string m_Message;
    std::vector<std::string> m_NodePath; // innermost first
    std::string m_Description;
    std::string m_SourceFile;
    unsigned int m_SourceLine = 0;
    std::string m_Type;
    std::string m_What;
};

#define ZK_GENICAM_EXCEPTION_KIND(Kind)                                                                      \
    class Kind : public GenericException {                                                                   \
    public:                                                                                                  \
        Kind(const char* description, const char* sourceFileName, unsigned int sourceLine)                   \
            : GenericException(description, sourceFileName, sourceLine, #Kind) {}                            \
    };

ZK_GENICAM_EXCEPTION_KIND(BadAllocException)
ZK_GENICAM_EXCEPTION_KIND(InvalidArgumentException)
ZK_GENICAM_EXCEPTION_KIND(OutOfRangeException)
ZK_GENICAM_EXCEPTION_KIND(PropertyException)
ZK_GENICAM_EXCEPTION_KIND(RuntimeException)
ZK_GENICAM_EXCEPTION_KIND(LogicalErrorException)
ZK_GENICAM_EXCEPTION_KIND(AccessException)
ZK_GENICAM_EXCEPTION_KIND(TimeoutException)
ZK_GENICAM_EXCEPTION_KIND(DynamicCastException)

#undef ZK_GENICAM_EXCEPTION_KIND

// Builds an exception of kind E from a printf-style format, recording where it
// was raised: throw ACCESS_EXCEPTION("Node %s is locked", name);
template <class E>
class ExceptionReporter {
public:
    ExceptionReporter(const char* sourceFileName, unsigned int sourceLine)
        : m_File(sourceFileName)
        , m_Line(sourceLine) {}
    E Report(const char* format, ...) const ZK_GENICAM_PRINTF_FORMAT(2, 3);
    E Report(const std::string& text) const { return E(text.c_str(), m_File, m_Line); }

private:
    const char* m_File;
    unsigned int m_Line;
};

// Formats like vsnprintf into a string of any length.
std::string FormatExceptionText(const char* format, va_list args);

template <class E>
E ExceptionReporter<E>::Report(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    std::string text = FormatExceptionText(format, args);
    va_end(args);
    return E(text.c_str(), m_File, m_Line);
}

} // namespace GenICam_3_1

#define GENERIC_EXCEPTION GenICam::ExceptionReporter<GenICam::GenericException>(__FILE__, __LINE__).Report
#define BAD_ALLOC_EXCEPTION GenICam::ExceptionReporter<GenICam::BadAllocException>(__FILE__, __LINE__).Report
#define INVALID_ARGUMENT_EXCEPTION                                                                           \
    GenICam::ExceptionReporter<GenICam::InvalidArgumentException>(__FILE__, __LINE__).Report
#define OUT_OF_RANGE_EXCEPTION                                                                               \
    GenICam::ExceptionReporter<GenICam::OutOfRangeException>(__FILE__, __LINE__).Report
#define PROPERTY_EXCEPTION GenICam::ExceptionReporter<GenICam::PropertyException>(__FILE__, __LINE__).Report
#define RUNTIME_EXCEPTION GenICam::ExceptionReporter<GenICam::RuntimeException>(__FILE__, __LINE__).Report
#define LOGICAL_ERROR_EXCEPTION                                                                              \
    GenICam::ExceptionReporter<GenICam::LogicalErrorException>(__FILE__, __LINE__).Report
#define ACCESS_EXCEPTION GenICam::ExceptionReporter<GenICam::AccessException>(__FILE__, __LINE__).Report
#define TIMEOUT_EXCEPTION GenICam::ExceptionReporter<GenICam::TimeoutException>(__FILE__, __LINE__).Report
#define DYNAMICCAST_EXCEPTION                                                                                \
    GenICam::ExceptionReporter<GenICam::DynamicCastException>(__FILE__, __LINE__).Report
