// The exception family of the driver.
//
// Every failure inside the library travels as a zk::Ezk (or a class derived
// from it): a message for users and logs, and a negative status code. At the
// outer boundary (exports, store callbacks, method entries, thread loops) it
// is caught and turned back into that status code.
//
// This header holds the root and the property-store branch. Other branches
// (transport layer, driver, buffers, filters, image layouts, GigE Vision)
// derive directly from zk::Ezk in the headers of the code that raises them.
#pragma once

#include <string>
#include <utility>

namespace zk {

class Ezk {
public:
    Ezk(std::string message, int code)
        : message_(std::move(message))
        , code_(code) {}
    Ezk(const Ezk&) = default;
    Ezk& operator=(const Ezk&) = default;
    virtual ~Ezk() = default;

    const std::string& getMessage() const { return message_; }
    int getErrorCode() const { return code_; }

private:
    std::string message_;
    int code_;
};

// Errors about one component of the store.
class EComponent : public Ezk {
public:
    using Ezk::Ezk;
};
// Values of a property.
class EProperty : public EComponent {
public:
    using EComponent::EComponent;
};
// Lists and registration.
class EPropertyList : public EComponent {
public:
    using EComponent::EComponent;
};
// Callable methods.
class EMethod : public EComponent {
public:
    using EComponent::EComponent;
};
// General store errors.
class EPropertyHandling : public Ezk {
public:
    using Ezk::Ezk;
};

// Leaves. Each takes the one text its message is built from: the component's
// name for the fixed messages, the store's last-error text for the others.
#define ZK_EZK_LEAF(Class, Base, Code, Prefix, Suffix)                                                       \
    class Class : public Base {                                                                              \
    public:                                                                                                  \
        static constexpr int kCode = Code;                                                                   \
        explicit Class(const std::string& text = std::string())                                              \
            : Base(std::string(Prefix) + text + Suffix, Code) {}                                             \
    };
#define ZK_EZK_FIXED(Class, Base, Code, Message)                                                             \
    class Class : public Base {                                                                              \
    public:                                                                                                  \
        static constexpr int kCode = Code;                                                                   \
        Class()                                                                                              \
            : Base(Message, Code) {}                                                                         \
        explicit Class(const std::string&)                                                                   \
            : Base(Message, Code) {}                                                                         \
    };

ZK_EZK_LEAF(ENotAList, EComponent, -2000, "Component '", "' is not a list. Unable to perform list operation.")
ZK_EZK_LEAF(ENotAProperty, EComponent, -2001, "Component '",
            "' is not a property. Unable to perform property operation.")
ZK_EZK_LEAF(ENotAMethod, EComponent, -2002, "Component '",
            "' is not a method. Unable to perform function call operation.")
ZK_EZK_LEAF(ENoReadRights, EComponent, -2003, "No read rights for component '", "'")
ZK_EZK_LEAF(ENoWriteRights, EComponent, -2004, "", "")
ZK_EZK_LEAF(ENoModifySizeRights, EComponent, -2005, "Component '",
            "' size is fixed and therefore can't be modified")
ZK_EZK_LEAF(EIncompatibleComponents, EComponent, -2006, "", "")
ZK_EZK_FIXED(EUnsupportedParameter, EPropertyHandling, -2008, "Unsupported parameter")
ZK_EZK_LEAF(ESizeMismatch, EPropertyHandling, -2009, "", "")
ZK_EZK_LEAF(EImplementationMissing, EPropertyHandling, -2010, "", "")
ZK_EZK_LEAF(EInvalidValue, EProperty, -2012, "", "")
ZK_EZK_LEAF(ETranslationTableCorrupted, EProperty, -2013, "", ": Translation table corrupted")
ZK_EZK_LEAF(EValIDOutOfBounds, EProperty, -2014, "", "")
ZK_EZK_LEAF(ETranslationTableNotDefined, EProperty, -2015,
            "Translation table hasn't been defined for property ", "")
ZK_EZK_LEAF(EInvalidValueType, EProperty, -2016, "Property '", "' does not support this value type")
ZK_EZK_LEAF(EValTooLarge, EProperty, -2017, "", "")
ZK_EZK_LEAF(EValTooSmall, EProperty, -2018, "", "")
ZK_EZK_LEAF(EComponentNotFound, EPropertyList, -2019, "", "")
ZK_EZK_LEAF(EComponentIDInvalid, EPropertyList, -2021, "", "")
ZK_EZK_FIXED(EListEntryOccupied, EPropertyList, -2022, "List entry occupied already")
ZK_EZK_LEAF(EComponentHasOwnerAlready, EPropertyList, -2023, "", "")
ZK_EZK_LEAF(EComponentAlreadyRegistered, EPropertyList, -2024, "", "")
ZK_EZK_LEAF(ECantAccessData, EPropertyList, -2025, "", "")
ZK_EZK_LEAF(EMethodPtrInvalid, EMethod, -2026, "The function pointer for Method '", "' is invalid")
ZK_EZK_LEAF(EInvalidParameterList, EMethod, -2027, "", "")
ZK_EZK_LEAF(EInvalidInputParameter, EPropertyHandling, -2029, "", "")
ZK_EZK_LEAF(EInputBufferTooSmall, EPropertyHandling, -2031,
            "The user supplied input buffer was too small for the result while accessing component ", "")
ZK_EZK_LEAF(EWrongParamCount, EPropertyHandling, -2032, "", "")
ZK_EZK_LEAF(EUnsupportedOperation, EPropertyHandling, -2033, "The component '",
            "' does not support this operation")
ZK_EZK_LEAF(ECantSerializeData, EPropertyHandling, -2034, "No serialize rights for list '", "'")
ZK_EZK_LEAF(EInvalidFileContent, EPropertyHandling, -2035, "", "")
ZK_EZK_FIXED(ECantAllocateNewList, EPropertyHandling, -2036,
             "Cannot allocate a new list until an old one has been deleted")
ZK_EZK_LEAF(ECantRegisterComponent, EPropertyList, -2037, "", "")
ZK_EZK_LEAF(EValidationFailed, EProperty, -2038,
            "The assigned value doesn't pass the validation test for property '", "'")

#undef ZK_EZK_LEAF
#undef ZK_EZK_FIXED

// "Invalid list ID" when built without a text (a list handle that is ~0).
class EInvalidListID : public EPropertyList {
public:
    static constexpr int kCode = -2020;
    EInvalidListID()
        : EPropertyList("Invalid list ID", kCode) {}
    explicit EInvalidListID(const std::string& lastError)
        : EPropertyList(lastError, kCode) {}
};

} // namespace zk
