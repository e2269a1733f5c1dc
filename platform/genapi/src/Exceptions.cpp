#include "genapi/GCException.h"

#include <cstdio>
#include <cstring>

#include "genapi/Pointer.h"

namespace GenICam_3_1 {

namespace {

std::string Basename(const char* path) {
    if (!path)
        return {};
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    return last ? last + 1 : path;
}

} // namespace

GenericException::GenericException(const char* description, const char* sourceFileName,
                                   unsigned int sourceLine)
    : GenericException(description, sourceFileName, sourceLine, "GenericException") {}

GenericException::GenericException(const char* description, const char* sourceFileName,
                                   unsigned int sourceLine, const char* exceptionType)
    : m_Message(description ? description : "")
    , m_SourceFile(Basename(sourceFileName))
    , m_SourceLine(sourceLine)
    , m_Type(exceptionType ? exceptionType : "GenericException") {
    Compose();
}

GenericException::~GenericException() = default;

const char* GenericException::GetDescription() const noexcept {
    return m_Description.c_str();
}

const char* GenericException::GetSourceFileName() const noexcept {
    return m_SourceFile.c_str();
}

unsigned int GenericException::GetSourceLine() const noexcept {
    return m_SourceLine;
}

const char* GenericException::what() const noexcept {
    return m_What.c_str();
}

void GenericException::AddNodeContext(const std::string& nodeName) {
    if (nodeName.empty() || (!m_NodePath.empty() && m_NodePath.back() == nodeName))
        return;
    m_NodePath.push_back(nodeName);
    Compose();
}

void GenericException::Compose() {
    m_Description.clear();
    if (!m_NodePath.empty()) {
        m_Description = "Node '";
        for (auto it = m_NodePath.rbegin(); it != m_NodePath.rend(); ++it) {
            if (it != m_NodePath.rbegin())
                m_Description += "' -> '";
            m_Description += *it;
        }
        m_Description += "': ";
    }
    m_Description += m_Message;
    m_What = m_Description + " : " + m_Type + " thrown (file '" + m_SourceFile + "', line " +
             std::to_string(m_SourceLine) + ")";
}

std::string FormatExceptionText(const char* format, va_list args) {
    if (!format)
        return {};
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0)
        return needed == 0 ? std::string() : std::string(format);
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(needed));
    return text;
}

} // namespace GenICam_3_1

namespace GenApi_3_1 {

void ThrowNullPointerDereference() {
    throw LOGICAL_ERROR_EXCEPTION("NULL pointer dereferenced");
}

} // namespace GenApi_3_1
