// SwissKnife and IntSwissKnife formulas: each row evaluates one formula in
// integer and in float arithmetic over the variables X=7, Y=-3, Z=0, F=2.5 and
// M=0xFF00.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "GenApiTestSupport.h"

namespace {

using namespace GenApi;
using zkgenapitest::TestMap;

struct FormulaCase {
    const char* guards; // the fault the row catches
    const char* formula;
    std::optional<int64_t> integer;
    std::optional<double> floating;
};

const int64_t kMin = std::numeric_limits<int64_t>::min();

const FormulaCase kCases[] = {
    {"* binds tighter than +", "1 + 2 * 3", 7, 7.0},
    {"parentheses group", "(1 + 2) * 3", 9, 9.0},
    {"- groups to the left", "10 - 4 - 3", 3, 3.0},
    {"** groups to the right", "2 ** 3 ** 2", 512, 512.0},
    {"unary minus binds weaker than **", "-2 ** 2", -4, -4.0},
    {"integer division truncates, float division does not", "7 / 2", 3, 3.5},
    {"integer division truncates toward zero", "-7 / 2", -3, -3.5},
    {"remainder", "7 % 3", 1, 1.0},
    {"remainder keeps the dividend's sign", "-7 % 3", -1, -1.0},
    {"shift left", "1 << 4", 16, 16.0},
    {"shift right", "0xF0 >> 4", 15, 15.0},
    {"shift beyond 64 bits is defined", "1 << 64", 0, 0.0},
    {"arithmetic shift right of a negative value", "Y >> 1", -2, -2.0},
    {"conditional", "X > 5 ? 100 : 200", 100, 100.0},
    {"conditional groups to the right", "X < 0 ? 1 : X < 5 ? 2 : 3", 3, 3.0},
    {"conditional evaluates only the branch taken", "Z = 0 ? 1 : 10 / Z", 1, 1.0},
    {"&& skips its right side", "Z <> 0 && 10 / Z > 1", 0, 0.0},
    {"|| skips its right side", "Z = 0 || 10 / Z", 1, 1.0},
    {"logical results are 0 or 1", "X && Y", 1, 1.0},
    {"relational binds tighter than equality", "1 < 2 = 1", 1, 1.0},
    {"& binds tighter than ^, ^ tighter than |", "3 & 5 | 8 ^ 1", 9, 9.0},
    {"<> compares", "X <> 7", 0, 0.0},
    {">= and <=", "(X >= 7) + (X <= 6)", 1, 1.0},
    {"bitwise not", "~0", -1, -1.0},
    {"integer overflow wraps", "0x7FFFFFFFFFFFFFFF + 1", kMin, 9223372036854775808.0},
    {"hex literal beyond 63 bits is a bit pattern", "0xFFFFFFFFFFFFFFFF", -1, -1.0},
    {"minimum divided by -1 wraps instead of trapping", "0x8000000000000000 / -1", kMin,
     9223372036854775808.0},
    {"variables", "X * Y", -21, -21.0},
    {"an integer formula reads a float rounded", "F * 2", 6, 5.0},
    {"an integer formula truncates a float literal", "1.5 + 1.5", 2, 3.0},
    {"mask", "M & 0xF00", 0xF00, 3840.0},
    {"SGN", "SGN(Y)", -1, -1.0},
    {"NEG", "NEG(X)", -7, -7.0},
    {"ABS", "ABS(Y)", 3, 3.0},
    {"SQRT", "SQRT(16)", 4, 4.0},
    {"TRUNC", "TRUNC(2.7)", 2, 2.0},
    {"FLOOR", "FLOOR(0 - 2.5)", -2, -3.0},
    {"CEIL; an integer formula truncates the literal first", "CEIL(2.1)", 2, 3.0},
    {"ROUND rounds half away from zero", "ROUND(2.5)", 2, 3.0},
    {"ROUND to decimal places", "ROUND(3.14159, 2)", 3, 3.14},
    {"LN and E", "LN(E)", std::nullopt, 1.0},
    {"an integer formula truncates E", "E", 2, 2.71828182845904523536},
    {"LG", "LG(1000)", 3, 3.0},
    {"SIN, COS", "SIN(0) + COS(0)", 1, 1.0},
    {"an integer formula truncates a function's result", "ATAN(1) * 4", 0, 3.14159265358979323846},
    {"PI", "PI", 3, 3.14159265358979323846},
    {"function names ignore case", "abs(Y)", 3, 3.0},
    {"blanks and line breaks between tokens", "\n  X\t+\n 1 ", 8, 8.0},
    {"float literal with exponent", "2e3 + 1", 2001, 2001.0},
    {"float comparison", "F > 2 ? 1 : 0", 1, 1.0},
};

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string Variables() {
    return R"(<pVariable Name="X">X</pVariable><pVariable Name="Y">Y</pVariable><pVariable Name="Z">Z</pVariable>
<pVariable Name="F">F</pVariable><pVariable Name="M">M</pVariable>)";
}

std::unique_ptr<TestMap> FormulaMap() {
    std::string nodes = R"(<Integer Name="X"><Value>7</Value></Integer>
<Integer Name="Y"><Value>-3</Value></Integer>
<Integer Name="Z"><Value>0</Value></Integer>
<Float Name="F"><Value>2.5</Value></Float>
<Integer Name="M"><Value>0xFF00</Value></Integer>
<IntSwissKnife Name="IntDivZero">)" +
                        Variables() + R"(<Formula>10 / Z</Formula></IntSwissKnife>
<IntSwissKnife Name="IntModZero">)" +
                        Variables() + R"(<Formula>10 % Z</Formula></IntSwissKnife>
<SwissKnife Name="FloatDivZero">)" +
                        Variables() + R"(<Formula>10 / Z</Formula></SwissKnife>
<IntSwissKnife Name="ZeroNegativePower">)" +
                        Variables() + R"(<Formula>Z ** -1</Formula></IntSwissKnife>
)";
    for (size_t i = 0; i < std::size(kCases); ++i) {
        std::string formula = Escape(kCases[i].formula);
        nodes += "<IntSwissKnife Name=\"I" + std::to_string(i) + "\">" + Variables() + "<Formula>" + formula +
                 "</Formula></IntSwissKnife>\n";
        nodes += "<SwissKnife Name=\"F" + std::to_string(i) + "\">" + Variables() + "<Formula>" + formula +
                 "</Formula></SwissKnife>\n";
    }
    return TestMap::FromNodes(nodes);
}

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string IntKnife(const std::string& inner) {
    return zkgenapitest::Description("<Integer Name=\"X\"><Value>1</Value></Integer>"
                                     "<IntSwissKnife Name=\"K\"><pVariable Name=\"X\">X</pVariable>" +
                                     inner + "</IntSwissKnife>");
}

// Expressions E0 .. E<depth-1>, each using the next one twice; the last one
// reads X. The formula E0 is thus X * 2^(depth-1) * 2.
std::string DoublingExpressions(int depth) {
    std::string inner;
    for (int i = 0; i < depth; ++i) {
        std::string next = i + 1 < depth ? "E" + std::to_string(i + 1) : "X";
        inner += "<Expression Name=\"E" + std::to_string(i) + "\">" + next + " + " + next + "</Expression>";
    }
    return inner + "<Formula>E0</Formula>";
}

struct NestingCase {
    const char* guards;
    std::string formulaElements; // what stands inside the IntSwissKnife besides X
};

TEST(GenApiFormula, RunawayNestingIsRefusedWithTheNestingError) {
    const NestingCase cases[] = {
        {"a chain of 65 ** just past the limit", "<Formula>1" + Repeat("**1", 65) + "</Formula>"},
        {"a chain of 2,000 ** recursed without a limit", "<Formula>1" + Repeat("**1", 2000) + "</Formula>"},
        {"a chain of 200,000 ** overflowed the stack", "<Formula>1" + Repeat("**1", 200000) + "</Formula>"},
        {"** alternating with unary minus", "<Formula>-1" + Repeat("**-1", 2000) + "</Formula>"},
        {"** with a parenthesised right side",
         "<Formula>" + Repeat("1**(", 2000) + "1" + std::string(2000, ')') + "</Formula>"},
        {"** with a parenthesised left side",
         "<Formula>" + std::string(2000, '(') + "1" + Repeat("**1)", 2000) + "</Formula>"},
        {"unary operators without end", "<Formula>" + Repeat("~-", 5000) + "1</Formula>"},
        {"function calls without end",
         "<Formula>" + Repeat("ABS(", 5000) + "1" + std::string(5000, ')') + "</Formula>"},
        {"conditionals without end",
         "<Formula>" + Repeat("1 ? ", 5000) + "1" + Repeat(" : 1", 5000) + "</Formula>"},
        {"a chain of 100 expressions",
         [] {
             std::string inner;
             for (int i = 0; i < 100; ++i)
                 inner += "<Expression Name=\"E" + std::to_string(i) + "\">E" + std::to_string(i + 1) +
                          "</Expression>";
             return inner + "<Expression Name=\"E100\">1</Expression><Formula>E0</Formula>";
         }()},
        {"an expression used again deeper counts its nesting there too",
         "<Expression Name=\"D\">" + std::string(40, '(') + "1" + std::string(40, ')') + "</Expression>" +
             "<Formula>D + " + std::string(30, '(') + "D" + std::string(30, ')') + "</Formula>"},
    };
    for (const NestingCase& c : cases) {
        SCOPED_TRACE(c.guards);
        std::string error = zkgenapitest::LoadError(IntKnife(c.formulaElements));
        EXPECT_NE(error.find("nesting deeper than 64 levels"), std::string::npos) << error.substr(0, 300);
    }
}

TEST(GenApiFormula, NestingWithinTheLimitStillComputes) {
    struct Row {
        const char* guards;
        std::string elements;
        int64_t value;
    } rows[] = {
        {"a chain of 60 ** groups to the right", "<Formula>1" + Repeat("**1", 59) + "**2</Formula>", 1},
        {"2**1**...**1 is 2", "<Formula>2" + Repeat("**1", 60) + "</Formula>", 2},
        {"an expression used deep and shallow",
         "<Expression Name=\"D\">(((X)))</Expression><Formula>D + " + std::string(40, '(') + "D" +
             std::string(40, ')') + "</Formula>",
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.guards);
        zkgenapitest::TestMap map(IntKnife(row.elements));
        EXPECT_EQ(map.Integer("K")->GetValue(), row.value);
    }
}

// Each expression uses the next twice: compiled at every use, 24 levels took
// seconds and hundreds of megabytes, 28 exhausted memory.
TEST(GenApiFormula, ExpressionsUsingOneAnotherLoadAndComputeInProportionToTheFile) {
    for (int depth : {20, 24, 28}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        std::string xml = IntKnife(DoublingExpressions(depth));
        EXPECT_LT(xml.size(), 3000u);
        zkgenapitest::TestMap map(xml);
        EXPECT_EQ(map.Integer("K")->GetValue(), int64_t{1} << depth);
        map.Integer("X")->SetValue(3);
        EXPECT_EQ(map.Integer("K")->GetValue(), int64_t{3} << depth);
    }
}

TEST(GenApiFormula, TableOfIntegerAndFloatResults) {
    auto map = FormulaMap();
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const FormulaCase& c = kCases[i];
        SCOPED_TRACE(std::string(c.guards) + ": " + c.formula);
        if (c.integer) {
            EXPECT_EQ(map->Integer("I" + std::to_string(i))->GetValue(), *c.integer);
        }
        if (c.floating) {
            EXPECT_NEAR(map->Float("F" + std::to_string(i))->GetValue(), *c.floating,
                        1e-9 * std::max(1.0, std::fabs(*c.floating)));
        }
    }
}

TEST(GenApiFormula, DivisionByZeroRaisesARuntimeErrorNamingTheNode) {
    auto map = FormulaMap();
    for (const char* name : {"IntDivZero", "IntModZero", "FloatDivZero", "ZeroNegativePower"}) {
        SCOPED_TRACE(name);
        CValuePtr value = map->Node(name);
        try {
            value->ToString();
            ADD_FAILURE() << "no exception";
        } catch (const GenICam::RuntimeException& e) {
            EXPECT_NE(std::string(e.GetDescription()).find(name), std::string::npos) << e.GetDescription();
            EXPECT_NE(std::string(e.GetDescription()).find("by zero"), std::string::npos)
                << e.GetDescription();
        }
    }
}

TEST(GenApiFormula, SwissKnifesAreReadOnly) {
    auto map = FormulaMap();
    EXPECT_EQ(map->Integer("I0")->GetAccessMode(), RO);
    EXPECT_THROW(map->Integer("I0")->SetValue(1), GenICam::AccessException);
    EXPECT_THROW(map->Float("F0")->SetValue(1.0), GenICam::AccessException);
}

TEST(GenApiFormula, ResultFollowsItsVariables) {
    auto map = FormulaMap();
    size_t row = 0;
    while (std::string(kCases[row].formula) != "X * Y")
        ++row;
    CIntegerPtr product = map->Node("I" + std::to_string(row));
    ASSERT_EQ(product->GetValue(), -21);
    map->Integer("X")->SetValue(10);
    EXPECT_EQ(product->GetValue(), -30);
}

} // namespace
