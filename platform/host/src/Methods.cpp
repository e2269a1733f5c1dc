/*
 * Calls a method of the property store with typed arguments. The method's own name carries its
 * signature after an '@', and that text decides which arguments are accepted and how the result is
 * read. CallMethod checks the component's type, parses the signature, compares the arguments, and
 * only then builds the records and makes the call.
 */
#include "host/Methods.h"

#include "StoreErrors.h"

namespace zkhost {
namespace prop = zk::prop;

namespace {

const char* LetterName(char letter) {
    switch (letter) {
    case 'i':
        return "an int";
    case 's':
        return "a text";
    default:
        return "a pointer";
    }
}

// Has to agree with the letters ParseSignature accepts, since CheckArguments compares the two
// directly.
char LetterOf(const MethodArg& arg) {
    if (std::holds_alternative<int32_t>(arg))
        return 'i';
    if (std::holds_alternative<std::string>(arg))
        return 's';
    return 'p';
}

// The argument records the store passes on; texts point into `args`, which
// outlives the call.
std::vector<zkPropValue> Records(const std::vector<MethodArg>& args) {
    // Records keep the order of `args`. A text is passed as a pointer into its string, so `args`
    // must not change before the call returns.
    std::vector<zkPropValue> records;
    for (const MethodArg& arg : args) {
        if (const auto* i = std::get_if<int32_t>(&arg))
            records.push_back(prop::Int(*i));
        else if (const auto* s = std::get_if<std::string>(&arg))
            records.push_back(prop::Text(s->c_str()));
        else
            records.push_back(prop::Pointer(std::get<void*>(arg)));
    }
    return records;
}

void CheckArguments(const std::string& name, const MethodSignature& signature,
                    const std::vector<MethodArg>& args) {
    const size_t expected = signature.arguments.size();
    if (args.size() != expected)
        throw Error("'" + name + "' takes " + std::to_string(expected) + " argument" +
                    (expected == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
    // Arguments are counted from 1 in the message: a wrong letter at index 0 is reported as
    // "argument 1".
    for (size_t i = 0; i < expected; ++i)
        if (LetterOf(args[i]) != signature.arguments[i])
            throw Error("argument " + std::to_string(i + 1) + " of '" + name + "' must be " +
                        LetterName(signature.arguments[i]));
}

} // namespace

// The first letter is the result, the rest are the arguments: "Add@iis" returns an int and takes
// an int and a text, and "Reset@i" takes none. The last '@' counts, so an earlier one belongs to
// the name.
MethodSignature ParseSignature(const std::string& methodName) {
    const size_t at = methodName.rfind('@');
    if (at == std::string::npos || at + 1 >= methodName.size())
        throw Error("'" + methodName + "' has no signature; methods are named \"Name@sig\"");
    const std::string letters = methodName.substr(at + 1);
    if (letters.find_first_not_of("isp") != std::string::npos)
        throw Error("the signature of '" + methodName + "' holds a letter other than i, s and p");
    MethodSignature signature;
    signature.result = letters[0];
    signature.arguments = letters.substr(1);
    return signature;
}

MethodResult CallMethod(Handle method, const std::vector<MethodArg>& args) {
    std::string name;
    try {
        name = prop::Name(method);
        if (prop::Type(method) != ZKPROP_TYPE_METHOD)
            throw Error("'" + name + "' is not a method");
    } catch (const prop::Error& e) {
        ThrowStoreError("cannot call a method", e);
    }
    const MethodSignature signature = ParseSignature(name);
    CheckArguments(name, signature, args);
    std::vector<zkPropValue> records = Records(args);
    try {
        // The slot does not say which member is valid; the signature's result letter does. A text
        // is copied into the result, and a null one becomes empty.
        const zkPropSlot slot = prop::Call(method, records, prop::kApplication);
        MethodResult result;
        result.kind = signature.result;
        if (signature.result == 'i')
            result.value = static_cast<int32_t>(slot.i64);
        else if (signature.result == 's')
            result.text = slot.s ? std::string(slot.s) : std::string();
        else
            result.pointer = slot.p;
        return result;
    } catch (const prop::Error& e) {
        ThrowStoreError("the call of '" + name + "' failed", e);
    }
}

} // namespace zkhost
