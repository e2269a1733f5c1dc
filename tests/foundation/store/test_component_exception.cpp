#include "foundation/ComponentException.h"
#include "foundation/PropertyAccess.h"

#include "propstore/PropClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

namespace {

struct Row {
    int32_t status;
    const std::type_info& type;
    const char* message; // with the component named Gain and the last error "LE"
};

const Row kRows[] = {
    {-2000, typeid(zk::ENotAList), "Component 'Gain' is not a list. Unable to perform list operation."},
    {-2001, typeid(zk::ENotAProperty),
     "Component 'Gain' is not a property. Unable to perform property operation."},
    {-2002, typeid(zk::ENotAMethod),
     "Component 'Gain' is not a method. Unable to perform function call operation."},
    {-2003, typeid(zk::ENoReadRights), "No read rights for component 'Gain'"},
    {-2004, typeid(zk::ENoWriteRights), "LE"},
    {-2005, typeid(zk::ENoModifySizeRights),
     "Component 'Gain' size is fixed and therefore can't be modified"},
    {-2006, typeid(zk::EIncompatibleComponents), "LE"},
    {-2008, typeid(zk::EUnsupportedParameter), "Unsupported parameter"},
    {-2009, typeid(zk::ESizeMismatch), "LE"},
    {-2010, typeid(zk::EImplementationMissing), "LE"},
    {-2012, typeid(zk::EInvalidValue), "LE"},
    {-2013, typeid(zk::ETranslationTableCorrupted), "Gain: Translation table corrupted"},
    {-2014, typeid(zk::EValIDOutOfBounds), "LE"},
    {-2015, typeid(zk::ETranslationTableNotDefined),
     "Translation table hasn't been defined for property Gain"},
    {-2016, typeid(zk::EInvalidValueType), "Property 'Gain' does not support this value type"},
    {-2017, typeid(zk::EValTooLarge), "LE"},
    {-2018, typeid(zk::EValTooSmall), "LE"},
    {-2019, typeid(zk::EComponentNotFound), "LE"},
    {-2020, typeid(zk::EInvalidListID), "LE"},
    {-2021, typeid(zk::EComponentIDInvalid), "LE"},
    {-2022, typeid(zk::EListEntryOccupied), "List entry occupied already"},
    {-2023, typeid(zk::EComponentHasOwnerAlready), "LE"},
    {-2024, typeid(zk::EComponentAlreadyRegistered), "LE"},
    {-2025, typeid(zk::ECantAccessData), "LE"},
    {-2026, typeid(zk::EMethodPtrInvalid), "The function pointer for Method 'Gain' is invalid"},
    {-2027, typeid(zk::EInvalidParameterList), "LE"},
    {-2029, typeid(zk::EInvalidInputParameter), "LE"},
    {-2031, typeid(zk::EInputBufferTooSmall),
     "The user supplied input buffer was too small for the result while accessing component Gain"},
    {-2032, typeid(zk::EWrongParamCount), "LE"},
    {-2033, typeid(zk::EUnsupportedOperation), "The component 'Gain' does not support this operation"},
    {-2034, typeid(zk::ECantSerializeData), "No serialize rights for list 'Gain'"},
    {-2035, typeid(zk::EInvalidFileContent), "LE"},
    {-2036, typeid(zk::ECantAllocateNewList), "Cannot allocate a new list until an old one has been deleted"},
    {-2037, typeid(zk::ECantRegisterComponent), "LE"},
    {-2038, typeid(zk::EValidationFailed),
     "The assigned value doesn't pass the validation test for property 'LE'"},
    // Codes without a class of their own, and codes outside the range.
    {-2007, typeid(zk::Ezk), "unknown errorCode occurred during processing of component Gain"},
    {-2011, typeid(zk::Ezk), "unknown errorCode occurred during processing of component Gain"},
    {-2028, typeid(zk::Ezk), "unknown errorCode occurred during processing of component Gain"},
    {-2030, typeid(zk::Ezk), "unknown errorCode occurred during processing of component Gain"},
    {-1999, typeid(zk::Ezk), "unknown errorCode occurred during processing of component Gain"},
    {-2039, typeid(zk::Ezk), "unknown errorCode occurred during processing of component Gain"},
};

class ComponentException : public ::testing::Test {
protected:
    void SetUp() override {
        list_ = zk::prop::CreateList(zk::prop::kRoot, "ComponentException");
        gain_ = zk::prop::CreateProperty(list_, "Gain", ZKPROP_KIND_DOUBLE, 7, 1, "", 1);
    }
    void TearDown() override { zk::prop::Remove(list_); }

    uint32_t list_{}, gain_{};
};

TEST_F(ComponentException, EveryStatusThrowsItsLeafWithItsMessageAndCode) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.status);
        zkPropLib_SetLastError(row.status, "LE");
        try {
            zk::ThrowComponentException(gain_, row.status);
            ADD_FAILURE() << "returned";
        } catch (const zk::Ezk& e) {
            EXPECT_EQ(typeid(e), row.type);
            EXPECT_EQ(e.getErrorCode(), row.status);
            EXPECT_EQ(e.getMessage(), row.message);
        }
    }
}

TEST_F(ComponentException, AnEmptyLastErrorGivesAnEmptyMessage) {
    zkPropLib_SetLastError(-2004, "");
    try {
        zk::ThrowComponentException(gain_, -2004);
    } catch (const zk::ENoWriteRights& e) {
        EXPECT_EQ(e.getMessage(), "");
        EXPECT_EQ(e.getErrorCode(), -2004);
    }
}

TEST_F(ComponentException, TheBranchesCatchTheirLeavesOnly) {
    const auto caughtAsComponent = [&](int32_t status) {
        try {
            zk::ThrowComponentException(gain_, status);
        } catch (const zk::EComponent&) {
            return true;
        } catch (const zk::Ezk&) {
            return false;
        }
        return false;
    };
    EXPECT_TRUE(caughtAsComponent(-2017)) << "EValTooLarge is an EProperty";
    EXPECT_TRUE(caughtAsComponent(-2020)) << "EInvalidListID is an EPropertyList";
    EXPECT_FALSE(caughtAsComponent(-2032)) << "EWrongParamCount is an EPropertyHandling";
}

TEST_F(ComponentException, AFailingNameReadThrowsItsOwnError) {
    const uint32_t gone = (gain_ & 0xFFFF0000u) | 0x99;
    try {
        zk::ThrowComponentException(gone, -2000);
        ADD_FAILURE();
    } catch (const zk::EComponentIDInvalid& e) {
        EXPECT_EQ(e.getErrorCode(), -2021) << "the read's error replaces the one being built";
        EXPECT_FALSE(e.getMessage().empty());
    }
}

TEST_F(ComponentException, TheLastErrorTextAndCodeAreRead) {
    zkPropLib_SetLastError(-2019, std::string(5000, 'e').c_str());
    int32_t code = 0;
    EXPECT_EQ(zk::GetLastError(code), std::string(5000, 'e'));
    EXPECT_EQ(code, -2019);
    EXPECT_EQ(zk::GetLastErrorText().size(), 5000u);
    EXPECT_EQ(zk::EInvalidListID().getMessage(), "Invalid list ID");
}

} // namespace
