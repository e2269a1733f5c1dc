#include "foundation/ExpatImpl.h"

#include <cstring>
#include <expat.h>

namespace zk {
namespace {

// Runs a handler; an exception stops the parser, since it must not unwind
// through Expat.
template <typename Fn>
void Guarded(void* user, Fn&& fn) {
    try {
        fn(static_cast<CExpatImpl*>(user));
    } catch (...) {
        // The parse ends with XML_ERROR_ABORTED.
    }
}

} // namespace

CExpatImpl::~CExpatImpl() {
    if (parser_)
        XML_ParserFree(parser_);
}

bool CExpatImpl::create() {
    if (parser_)
        return true;
    parser_ = XML_ParserCreate(nullptr);
    if (!parser_)
        return false;
    XML_SetUserData(parser_, this);
    onPostCreate();
    return true;
}

void CExpatImpl::OnStartElement(const char*, const char**) {}
void CExpatImpl::OnEndElement(const char*) {}
void CExpatImpl::OnCharacterData(const char*, int) {}
void CExpatImpl::onPostCreate() {}

void CExpatImpl::enableStartElementHandler() {
    if (parser_)
        XML_SetStartElementHandler(parser_, &CExpatImpl::StartElementCallback);
}
void CExpatImpl::enableEndElementHandler() {
    if (parser_)
        XML_SetEndElementHandler(parser_, &CExpatImpl::EndElementCallback);
}
void CExpatImpl::enableCharacterDataHandler() {
    if (parser_)
        XML_SetCharacterDataHandler(parser_, &CExpatImpl::CharacterDataCallback);
}

void CExpatImpl::StartElementCallback(void* user, const char* name, const char** attributes) {
    bool failed = true;
    Guarded(user, [&](CExpatImpl* self) {
        self->OnStartElement(name, attributes);
        failed = false;
    });
    if (failed)
        XML_StopParser(static_cast<CExpatImpl*>(user)->parser_, XML_FALSE);
}

void CExpatImpl::EndElementCallback(void* user, const char* name) {
    bool failed = true;
    Guarded(user, [&](CExpatImpl* self) {
        self->OnEndElement(name);
        failed = false;
    });
    if (failed)
        XML_StopParser(static_cast<CExpatImpl*>(user)->parser_, XML_FALSE);
}

void CExpatImpl::CharacterDataCallback(void* user, const char* data, int length) {
    bool failed = true;
    Guarded(user, [&](CExpatImpl* self) {
        self->OnCharacterData(data, length);
        failed = false;
    });
    if (failed)
        XML_StopParser(static_cast<CExpatImpl*>(user)->parser_, XML_FALSE);
}

bool CExpatImpl::parse(const char* text, int length, bool isFinal) {
    return parser_ && XML_Parse(parser_, text, length, isFinal ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
}

bool CExpatImpl::ParseFile(std::FILE* file) {
    if (!file || !parser_)
        return false;
    if (std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(file);
    if (size < 1 || size >= 0x7FFFFFFF || std::fseek(file, 0, SEEK_SET) != 0)
        return false;
    char* buffer = static_cast<char*>(XML_GetBuffer(parser_, static_cast<int>(size) + 1));
    if (!buffer)
        return false;
    const size_t read = std::fread(buffer, 1, static_cast<size_t>(size), file);
    buffer[read] = '\0';
    return XML_ParseBuffer(parser_, static_cast<int>(read), XML_TRUE) == XML_STATUS_OK;
}

int CExpatImpl::getErrorCode() const {
    return parser_ ? static_cast<int>(XML_GetErrorCode(parser_)) : 0;
}

std::string CExpatImpl::getErrorString() const {
    if (!parser_)
        return std::string();
    const XML_LChar* text = XML_ErrorString(XML_GetErrorCode(parser_));
    return text ? std::string(text) : std::string();
}

} // namespace zk
