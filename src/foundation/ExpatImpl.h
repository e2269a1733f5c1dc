// The base of the driver's XML readers, over Expat.
//
// A reader derives from CExpatImpl, overrides the handlers it needs and, in
// its constructor, calls create(): that makes the parser (no encoding, no
// namespace handling), registers the reader as the parser's user data and
// calls onPostCreate(), where the reader switches its handlers on. Expat
// calls C functions, so every handler runs under a guard: an exception a
// handler throws stops the parse instead of crossing Expat's frames.
#pragma once

#include <cstdio>
#include <string>

typedef struct XML_ParserStruct* XML_Parser;

namespace zk {

class CExpatImpl {
public:
    virtual ~CExpatImpl();
    CExpatImpl(const CExpatImpl&) = delete;
    CExpatImpl& operator=(const CExpatImpl&) = delete;

    // Element name, then attributes as alternating name and value texts
    // ending with a null entry. The handlers do nothing unless overridden.
    virtual void OnStartElement(const char* name, const char** attributes);
    virtual void OnEndElement(const char* name);
    virtual void OnCharacterData(const char* data, int length);
    // Called once the parser exists; readers switch their handlers on here.
    virtual void onPostCreate();

    // Hands one block to Expat; false when Expat reports an error.
    bool parse(const char* text, int length, bool isFinal);
    // Reads the whole open file into one Expat buffer and parses it as the
    // final block. False for a null or empty file, when no buffer can be had
    // or when Expat reports an error (its code and text stay available).
    bool ParseFile(std::FILE* file);

    // Expat's error code (0: none) and its text.
    int getErrorCode() const;
    std::string getErrorString() const;

protected:
    CExpatImpl() = default;
    // Makes the parser; false when Expat cannot.
    bool create();
    void enableStartElementHandler();
    void enableEndElementHandler();
    void enableCharacterDataHandler();

private:
    XML_Parser parser_ = nullptr;

    static void StartElementCallback(void* user, const char* name, const char** attributes);
    static void EndElementCallback(void* user, const char* name);
    static void CharacterDataCallback(void* user, const char* data, int length);
};

} // namespace zk
