/*
 * Turns description text into a flat vector of elements by driving Expat callbacks.
 * XmlDocument::Parse owns the parser and hands one shared state record to the handlers as user
 * data. The start handler appends an element and opens it, the text handler fills the innermost
 * open element, and the end handler closes it. Parents refer to children by index into the vector.
 * A refusal inside a handler is stored as text and becomes an exception only after XML_Parse
 * returns, so these refusals do not throw through Expat's C frames.
 */
#include "Xml.h"

#include <expat.h>

#include <cstring>
#include <limits>

#include "genapi/GCException.h"

namespace GenApi_3_1::detail {

// Linear search in document order. Prefixes are stripped on load, so "a:Index" and "Index" on one
// element would share a name, and the first one wins. The pointer refers into this element and
// lasts no longer than its attribute list.
const std::string* XmlElement::Attribute(std::string_view attributeName) const {
    for (const auto& attribute : attributes)
        if (attribute.first == attributeName)
            return &attribute.second;
    return nullptr;
}

// Lives on the stack of XmlDocument::Parse for one parse. A non-empty error marks the parse as
// refused and also silences the start and text handlers.
struct XmlParseState {
    XML_Parser parser = nullptr;
    XmlDocument* document = nullptr;
    std::vector<uint32_t> open; // indices of the open elements
    std::string error;

    std::vector<XmlElement>& Elements() { return document->m_Elements; }

    // Keeps the first message, since a later one would be a consequence of it. XML_FALSE makes the
    // stop final rather than a resumable pause.
    void Fail(const std::string& message) {
        if (error.empty())
            error = message + " at line " + std::to_string(XML_GetCurrentLineNumber(parser));
        XML_StopParser(parser, XML_FALSE);
    }
};

namespace {

// Namespace prefixes are not processed; "a:b" keeps only its local part, since
// description files may bind the GenApi namespace to a prefix.
const char* LocalName(const char* name) {
    // The last colon counts, so "a:b" yields "b"; a name without a colon is returned whole. The
    // result points into the argument, hence callers copy it.
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

void XMLCALL OnStart(void* userData, const XML_Char* name, const XML_Char** attributes) {
    auto* state = static_cast<XmlParseState*>(userData);
    // Expat may still deliver some callbacks after XML_StopParser, so a refused parse must be
    // ignored here explicitly.
    if (!state->error.empty())
        return;
    // With 64 elements already open, a 65th nested one is refused; the root counts as the first
    // level.
    if (state->open.size() >= static_cast<size_t>(XmlDocument::kMaxDepth)) {
        state->Fail("Elements nest deeper than " + std::to_string(XmlDocument::kMaxDepth) + " levels");
        return;
    }
    auto& elements = state->Elements();
    if (elements.size() >= std::numeric_limits<uint32_t>::max() - 1) {
        state->Fail("Too many elements");
        return;
    }
    // The element's future slot is fixed before push_back, so the parent can record it as a child
    // first. Indices survive a reallocation of the vector, where pointers or references would not.
    uint32_t index = static_cast<uint32_t>(elements.size());
    XmlElement element;
    element.name = LocalName(name);
    element.line = static_cast<uint32_t>(XML_GetCurrentLineNumber(state->parser));
    // Expat passes names and values alternately in one array that ends with a null name, hence the
    // step of two.
    for (const XML_Char** a = attributes; a && a[0]; a += 2)
        element.attributes.emplace_back(LocalName(a[0]), a[1]);
    if (!state->open.empty())
        elements[state->open.back()].children.push_back(index);
    else if (index != 0) {
        state->Fail("More than one root element");
        return;
    }
    elements.push_back(std::move(element));
    state->open.push_back(index);
}

void XMLCALL OnEnd(void* userData, const XML_Char*) {
    auto* state = static_cast<XmlParseState*>(userData);
    if (!state->open.empty())
        state->open.pop_back();
}

// Expat may split one run of text over several calls, so pieces are appended. The text is not
// terminated; length is its extent.
void XMLCALL OnText(void* userData, const XML_Char* text, int length) {
    auto* state = static_cast<XmlParseState*>(userData);
    if (!state->open.empty() && state->error.empty())
        state->Elements()[state->open.back()].text.append(text, static_cast<size_t>(length));
}

// Description files need no entities; refusing their declarations closes the
// door to entity expansion attacks beyond Expat's own amplification limits.
void XMLCALL OnEntityDecl(void* userData, const XML_Char* entityName, int, const XML_Char*, int,
                          const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    auto* state = static_cast<XmlParseState*>(userData);
    state->Fail(std::string("Entity declaration '") + (entityName ? entityName : "") + "' is not allowed");
}

} // namespace

XmlDocument XmlDocument::Parse(const char* data, size_t size) {
    // XML_Parse takes the length as an int, so a larger size could not be passed on intact.
    if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw RUNTIME_EXCEPTION("Description data of %zu bytes is too large", size);
    XmlDocument document;
    document.m_Elements.reserve(size / 48 + 16); // about one element per 48 bytes of real files
    XmlParseState state;
    state.document = &document;
    state.parser = XML_ParserCreate(nullptr);
    if (!state.parser)
        throw BAD_ALLOC_EXCEPTION("Cannot create an XML parser");
    // Frees the parser on the normal return and on each throw below, after the messages that still
    // read from it have been built.
    struct ParserGuard {
        XML_Parser p;
        ~ParserGuard() { XML_ParserFree(p); }
    } guard{state.parser};
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(state.parser, OnText);
    XML_SetEntityDeclHandler(state.parser, OnEntityDecl);
    // XML_TRUE marks this as the last and only chunk, so unclosed elements are reported as errors
    // here.
    XML_Status status = XML_Parse(state.parser, data, static_cast<int>(size), XML_TRUE);
    // Tested before the status: a stopped parser also returns an error status, and Expat's own
    // text would merely say that parsing was aborted.
    if (!state.error.empty())
        throw RUNTIME_EXCEPTION("Description file refused: %s", state.error.c_str());
    if (status != XML_STATUS_OK)
        throw RUNTIME_EXCEPTION("Description file is not well-formed XML: %s at line %lu",
                                XML_ErrorString(XML_GetErrorCode(state.parser)),
                                static_cast<unsigned long>(XML_GetCurrentLineNumber(state.parser)));
    if (document.m_Elements.empty())
        throw RUNTIME_EXCEPTION("Description file holds no XML element");
    return document;
}

} // namespace GenApi_3_1::detail
