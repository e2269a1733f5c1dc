/*
 * Compiles formula text into instructions for a small stack machine and runs them in 64-bit
 * integers or doubles. The constructor parses by recursive descent with one token of lookahead and
 * emits code as it goes, without building a tree. A named expression becomes a program of its own,
 * which the main program calls by index. An evaluation runs the main program with a fresh memo, so
 * an expression used several times is computed at most once in it. Variables are read when their
 * instruction is reached, so a branch that is jumped over reads nothing.
 */
#include "Formula.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "Text.h"
#include "genapi/GCException.h"

namespace GenApi_3_1::detail {

namespace {

using Op = CFormula::Op;
using Function = CFormula::Function;

enum class Tok { End, Number, Identifier, Operator, LParen, RParen, Comma, Question, Colon };

struct Token {
    Tok kind = Tok::End;
    std::string_view text;
    size_t position = 0; // 1-based, for messages
    // While this is false, intValue holds the exact number and floatValue its conversion; once
    // true, only floatValue counts.
    bool isFloat = false;
    int64_t intValue = 0;
    double floatValue = 0;
};

bool IsIdentifierStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
// The dot belongs to names, so A.B is one identifier and not three tokens.
bool IsIdentifierChar(char c) {
    return IsIdentifierStart(c) || (c >= '0' && c <= '9') || c == '.';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The argument count is what ParseCall demands; ROUND is listed with one and gets its second form
// there.
struct FunctionInfo {
    const char* name;
    Function function;
    int arguments;
};

const FunctionInfo kFunctions[] = {
    {"SGN", Function::Sgn, 1},   {"NEG", Function::Neg, 1},     {"ABS", Function::Abs, 1},
    {"SIN", Function::Sin, 1},   {"COS", Function::Cos, 1},     {"TAN", Function::Tan, 1},
    {"ASIN", Function::Asin, 1}, {"ACOS", Function::Acos, 1},   {"ATAN", Function::Atan, 1},
    {"EXP", Function::Exp, 1},   {"LN", Function::Ln, 1},       {"LG", Function::Lg, 1},
    {"SQRT", Function::Sqrt, 1}, {"TRUNC", Function::Trunc, 1}, {"FLOOR", Function::Floor, 1},
    {"CEIL", Function::Ceil, 1}, {"ROUND", Function::Round, 1},
};

// Function names match in any case, unlike PI and E in ParseName, which must be upper case.
const FunctionInfo* FindFunction(std::string_view name) {
    for (const auto& info : kFunctions)
        if (EqualsNoCase(name, info.name))
            return &info;
    return nullptr;
}

struct BinaryInfo {
    std::string_view text;
    int precedence;
    Op op;
};

// Binary operators with their precedence (higher binds tighter); && and ||
// are handled with jumps, ** in the power rule.
const BinaryInfo kBinary[] = {
    {"||", 1, Op::OrJump}, {"&&", 2, Op::AndJump}, {"|", 3, Op::BitOr}, {"^", 4, Op::BitXor},
    {"&", 5, Op::BitAnd},  {"=", 6, Op::Eq},       {"<>", 6, Op::Ne},   {"<", 7, Op::Lt},
    {">", 7, Op::Gt},      {"<=", 7, Op::Le},      {">=", 7, Op::Ge},   {"<<", 8, Op::Shl},
    {">>", 8, Op::Shr},    {"+", 9, Op::Add},      {"-", 9, Op::Sub},   {"*", 10, Op::Mul},
    {"/", 10, Op::Div},    {"%", 10, Op::Mod},
};

// Gives null for ** and ~ as well as for tokens that are not operators, which is what ends the
// loop in ParseBinary.
const BinaryInfo* FindBinary(const Token& token) {
    if (token.kind != Tok::Operator)
        return nullptr;
    for (const auto& info : kBinary)
        if (info.text == token.text)
            return &info;
    return nullptr;
}

// Splits the text into tokens, holding one at a time. Tokens are views into the text, so the text
// must outlive the lexer and any token copied from it.
class Lexer {
public:
    Lexer(std::string_view text, std::string what)
        : m_Text(text)
        , m_What(std::move(what)) {
        // The first token is read at once, so Current() is valid without a call to Next().
        Next();
    }

    const Token& Current() const { return m_Current; }

    void Next() {
        while (m_Pos < m_Text.size() && (m_Text[m_Pos] == ' ' || m_Text[m_Pos] == '\t' ||
                                         m_Text[m_Pos] == '\r' || m_Text[m_Pos] == '\n'))
            ++m_Pos;
        // A new token has kind End, so running out of text yields End, and calling Next() again
        // yields it again.
        Token token;
        token.position = m_Pos + 1;
        if (m_Pos >= m_Text.size()) {
            m_Current = token;
            return;
        }
        char c = m_Text[m_Pos];
        size_t start = m_Pos;
        // A dot starts a number only before a digit: .5 is a number, while a lone dot ends up as
        // an unexpected character.
        if (IsDigit(c) || (c == '.' && m_Pos + 1 < m_Text.size() && IsDigit(m_Text[m_Pos + 1]))) {
            LexNumber(token);
        } else if (IsIdentifierStart(c)) {
            while (m_Pos < m_Text.size() && IsIdentifierChar(m_Text[m_Pos]))
                ++m_Pos;
            token.kind = Tok::Identifier;
        } else {
            // Two-character operators are tried first, or <= would split into < and =. In a<-1 no
            // pair matches, so < and - come out separately.
            static const std::string_view twoChar[] = {"**", "<<", ">>", "<=", ">=", "<>", "&&", "||"};
            token.kind = Tok::Operator;
            std::string_view rest = m_Text.substr(m_Pos);
            bool matched = false;
            for (auto op : twoChar)
                if (rest.substr(0, 2) == op) {
                    m_Pos += 2;
                    matched = true;
                    break;
                }
            if (!matched) {
                ++m_Pos;
                switch (c) {
                case '(':
                    token.kind = Tok::LParen;
                    break;
                case ')':
                    token.kind = Tok::RParen;
                    break;
                case ',':
                    token.kind = Tok::Comma;
                    break;
                case '?':
                    token.kind = Tok::Question;
                    break;
                case ':':
                    token.kind = Tok::Colon;
                    break;
                case '+':
                case '-':
                case '*':
                case '/':
                case '%':
                case '<':
                case '>':
                case '=':
                case '&':
                case '|':
                case '^':
                case '~':
                    break;
                default:
                    Fail(token.position, std::string("unexpected character '") + c + "'");
                }
            }
        }
        token.text = m_Text.substr(start, m_Pos - start);
        m_Current = token;
    }

    [[noreturn]] void Fail(size_t position, const std::string& message) const {
        throw PROPERTY_EXCEPTION("%s: %s at position %zu", m_What.c_str(), message.c_str(), position);
    }

private:
    void LexNumber(Token& token) {
        token.kind = Tok::Number;
        size_t start = m_Pos;
        if (m_Text[m_Pos] == '0' && m_Pos + 1 < m_Text.size() &&
            (m_Text[m_Pos + 1] == 'x' || m_Text[m_Pos + 1] == 'X')) {
            m_Pos += 2;
            // The whole run of name characters is taken, so 0x1G reaches ParseInt64 as one text
            // instead of splitting into 0x1 and the name G.
            while (m_Pos < m_Text.size() && IsIdentifierChar(m_Text[m_Pos]))
                ++m_Pos;
            if (!ParseInt64(m_Text.substr(start, m_Pos - start), token.intValue))
                Fail(token.position,
                     "bad hexadecimal number '" + std::string(m_Text.substr(start, m_Pos - start)) + "'");
            token.floatValue = static_cast<double>(token.intValue);
            return;
        }
        while (m_Pos < m_Text.size() && IsDigit(m_Text[m_Pos]))
            ++m_Pos;
        if (m_Pos < m_Text.size() && m_Text[m_Pos] == '.') {
            token.isFloat = true;
            ++m_Pos;
            while (m_Pos < m_Text.size() && IsDigit(m_Text[m_Pos]))
                ++m_Pos;
        }
        if (m_Pos < m_Text.size() && (m_Text[m_Pos] == 'e' || m_Text[m_Pos] == 'E')) {
            // The exponent is consumed only if a digit follows the optional sign. In 2e+x the
            // position stays on the e, and the check below then reports a bad number.
            size_t e = m_Pos + 1;
            if (e < m_Text.size() && (m_Text[e] == '+' || m_Text[e] == '-'))
                ++e;
            if (e < m_Text.size() && IsDigit(m_Text[e])) {
                token.isFloat = true;
                m_Pos = e;
                while (m_Pos < m_Text.size() && IsDigit(m_Text[m_Pos]))
                    ++m_Pos;
            }
        }
        std::string_view text = m_Text.substr(start, m_Pos - start);
        // A letter or underscore directly after the digits is an error, so 3x is not read as 3
        // followed by a name.
        if (m_Pos < m_Text.size() && IsIdentifierStart(m_Text[m_Pos]))
            Fail(token.position, "bad number '" + std::string(text) + m_Text[m_Pos] + "'");
        if (!token.isFloat && ParseInt64(text, token.intValue)) {
            token.floatValue = static_cast<double>(token.intValue);
            return;
        }
        // A decimal integer beyond 64 bits reads as a float.
        token.isFloat = true;
        if (!ParseDouble(text, token.floatValue))
            Fail(token.position, "bad number '" + std::string(text) + "'");
    }

    std::string_view m_Text;
    std::string m_What;
    size_t m_Pos = 0;
    Token m_Current;
};

// Cuts toward zero: 9.9 gives 9 and -9.9 gives -9. The limits are written as 2^63 because the
// largest int64_t has no exact double; the upper one is excluded, while -2^63 itself still fits.
// NaN and infinities throw.
int64_t TruncateToInt64(double value) {
    double t = std::trunc(value);
    if (std::isnan(t) || t >= 9223372036854775808.0 || t < -9223372036854775808.0)
        throw RUNTIME_EXCEPTION("Formula value %s does not fit a 64-bit integer",
                                FormatDouble(value).c_str());
    return static_cast<int64_t>(t);
}

} // namespace

// Each parse method emits code that leaves exactly one more value on the stack than before it.
// m_Stack follows that depth during compilation, so the run loop can size its stack in advance. A
// new construct must pass Emit the right delta, or maxStack comes out wrong.
class FormulaCompiler {
public:
    FormulaCompiler(CFormula& formula, const FormulaSymbols& symbols)
        : m_F(formula)
        , m_Symbols(symbols) {}

    void CompileText(std::string_view text, const std::string& what) {
        Lexer lexer(text, what);
        // Calls nest when a formula uses a named expression, so the outer lexer is put aside and
        // taken up again at the token where it stopped.
        Lexer* outer = m_Lexer;
        m_Lexer = &lexer;
        if (lexer.Current().kind == Tok::End)
            lexer.Fail(1, "empty formula");
        ParseTernary();
        // A complete formula must use up the text: in 1 2 the parser stops after 1, and the 2 is
        // reported here.
        if (lexer.Current().kind != Tok::End)
            lexer.Fail(lexer.Current().position, "unexpected '" + std::string(lexer.Current().text) + "'");
        m_Lexer = outer;
    }

private:
    // Counts a nesting level for its lifetime, so deeply nested text ends in an error instead of
    // exhausting the call stack. The peak in m_MaxDepth lets CompileExpression measure how deep an
    // expression went.
    struct DepthGuard {
        FormulaCompiler& c;
        explicit DepthGuard(FormulaCompiler& compiler)
            : c(compiler) {
            if (++c.m_Depth > CFormula::kMaxNesting)
                c.FailNesting();
            if (c.m_Depth > c.m_MaxDepth)
                c.m_MaxDepth = c.m_Depth;
        }
        ~DepthGuard() { --c.m_Depth; }
    };

    [[noreturn]] void FailNesting() const {
        m_Lexer->Fail(m_Lexer->Current().position,
                      "nesting deeper than " + std::to_string(CFormula::kMaxNesting) + " levels");
    }

    // Looked up anew at each call, because CompileExpression switches m_Target and appends to
    // m_Expressions while an outer program is half emitted.
    CFormula::Program& Target() { return m_Target < 0 ? m_F.m_Main : m_F.m_Expressions[m_Target]; }
    const Token& Cur() const { return m_Lexer->Current(); }
    bool IsOperator(std::string_view text) const { return Cur().kind == Tok::Operator && Cur().text == text; }

    // The delta is the instruction's net effect on the stack depth. The returned reference holds
    // only until the next instruction is added to the same program, since the vector may then
    // move.
    CFormula::Instruction& Emit(Op op, int delta) {
        CFormula::Instruction instruction{};
        instruction.op = op;
        CFormula::Program& program = Target();
        program.code.push_back(instruction);
        Adjust(delta);
        return program.code.back();
    }
    size_t Here() { return Target().code.size(); }
    // Returns the jump's index for Patch; an index stays good while the code grows, where a
    // reference would not.
    size_t EmitJump(Op op, int delta) {
        Emit(op, delta);
        return Here() - 1;
    }
    void Adjust(int delta) {
        m_Stack += delta;
        CFormula::Program& program = Target();
        if (m_Stack > program.maxStack)
            program.maxStack = m_Stack;
    }
    // Points the jump at the next instruction to be emitted. At the end of a program that equals
    // the code size, which ends the run loop.
    void Patch(size_t at) { Target().code[at].argument = static_cast<int32_t>(Here()); }
    // In an integer formula a float constant is truncated here, before any arithmetic: 1.9 + 1.9
    // gives 2 and PI counts as 3. A constant too large for 64 bits, such as 1e30, therefore fails
    // during compilation.
    void EmitConst(bool isFloat, int64_t i, double d) {
        if (m_F.m_IntegerMode && isFloat)
            i = TruncateToInt64(d);
        if (!isFloat)
            d = static_cast<double>(i);
        CFormula::Instruction& at = Emit(Op::Const, +1);
        at.intValue = i;
        at.floatValue = d;
    }

    // For a ? b : c the code is 0 Var a, 1 JumpIfZero to 4, 2 Var b, 3 Jump to 5, 4 Var c. The
    // else part is parsed as a ternary too, so a chain groups to the right and each link is a
    // level deeper.
    void ParseTernary() {
        DepthGuard guard(*this);
        ParseBinary(1);
        if (Cur().kind != Tok::Question)
            return;
        m_Lexer->Next();
        size_t toElse = EmitJump(Op::JumpIfZero, -1);
        ParseTernary();
        size_t toEnd = EmitJump(Op::Jump, 0);
        Adjust(-1); // the else branch starts without the then branch's value
        if (Cur().kind != Tok::Colon)
            m_Lexer->Fail(Cur().position, "':' expected");
        m_Lexer->Next();
        Patch(toElse);
        ParseTernary();
        Patch(toEnd);
    }

    // Precedence climbing: operators weaker than minPrecedence are left to the caller. The right
    // operand is parsed one level higher, which groups to the left, so 10-4-3 is 3. In 1+2*3 the
    // right side of + is parsed at level 10 and takes 2*3 whole. The rising level also bounds this
    // recursion without a DepthGuard.
    void ParseBinary(int minPrecedence) {
        ParseUnary();
        for (;;) {
            const BinaryInfo* info = FindBinary(Cur());
            if (!info || info->precedence < minPrecedence)
                return;
            m_Lexer->Next();
            if (info->op == Op::AndJump || info->op == Op::OrJump) {
                // The delta describes the path that falls through, where the left value is popped.
                // On the jump the left value stays as 0 or 1 and the right operand is skipped.
                // Both paths thus meet after ToBool with one value, and 0 && x does not read x.
                size_t jump = EmitJump(info->op, -1);
                ParseBinary(info->precedence + 1);
                Emit(Op::ToBool, 0);
                Patch(jump);
            } else {
                ParseBinary(info->precedence + 1);
                Emit(info->op, -1);
            }
        }
    }

    // A sign binds tighter than * but looser than **, so -2**2 is -4. A unary plus emits nothing.
    void ParseUnary() {
        if (IsOperator("-") || IsOperator("+") || IsOperator("~")) {
            DepthGuard guard(*this);
            // This view points into the formula text and not into the token, so it survives the
            // call to Next().
            std::string_view op = Cur().text;
            m_Lexer->Next();
            ParseUnary();
            if (op == "-")
                Emit(Op::Neg, 0);
            else if (op == "~")
                Emit(Op::BitNot, 0);
            return;
        }
        ParsePower();
    }

    void ParsePower() {
        ParsePrimary();
        if (IsOperator("**")) {
            // ** groups to the right: each one in a chain is a level deeper.
            DepthGuard guard(*this);
            m_Lexer->Next();
            // The exponent is parsed as a unary, which admits 2**-1 and makes 2**3**2 equal 2**9,
            // or 512.
            ParseUnary();
            Emit(Op::Pow, -1);
        }
    }

    void ParsePrimary() {
        // A copy is needed, because Next() replaces the current token while its values are still
        // in use.
        Token token = Cur();
        switch (token.kind) {
        case Tok::Number:
            m_Lexer->Next();
            EmitConst(token.isFloat, token.intValue, token.floatValue);
            return;
        case Tok::LParen: {
            m_Lexer->Next();
            ParseTernary();
            if (Cur().kind != Tok::RParen)
                m_Lexer->Fail(Cur().position, "')' expected");
            m_Lexer->Next();
            return;
        }
        case Tok::Identifier:
            m_Lexer->Next();
            // Only a following parenthesis makes a name a function, so a symbol called SIN can
            // still be used as a plain name.
            if (Cur().kind == Tok::LParen) {
                ParseCall(token);
                return;
            }
            ParseName(token);
            return;
        case Tok::End:
            m_Lexer->Fail(token.position, "unexpected end of formula");
        default:
            m_Lexer->Fail(token.position, "unexpected '" + std::string(token.text) + "'");
        }
    }

    void ParseCall(const Token& name) {
        const FunctionInfo* info = FindFunction(name.text);
        if (!info)
            m_Lexer->Fail(name.position, "unknown function '" + std::string(name.text) + "'");
        m_Lexer->Next(); // '('
        int arguments = 0;
        // Empty parentheses count as zero arguments, which the check below refuses for the
        // functions in the table.
        if (Cur().kind != Tok::RParen) {
            for (;;) {
                ParseTernary();
                ++arguments;
                if (Cur().kind != Tok::Comma)
                    break;
                m_Lexer->Next();
            }
        }
        if (Cur().kind != Tok::RParen)
            m_Lexer->Fail(Cur().position, "')' expected");
        m_Lexer->Next();
        Function function = info->function;
        // ROUND(x, n) rounds to n decimal places.
        if (function == Function::Round && arguments == 2)
            function = Function::Round2;
        else if (arguments != info->arguments)
            m_Lexer->Fail(name.position, std::string(info->name) + " takes " +
                                             std::to_string(info->arguments) + " argument(s), not " +
                                             std::to_string(arguments));
        // The call takes its arguments off the stack and puts one result back, so ROUND with two
        // arguments has a delta of -1.
        CFormula::Instruction& at = Emit(Op::Call, 1 - arguments);
        at.function = function;
        at.argument = arguments;
    }

    // The symbols are asked first, so a symbol named PI or E hides the built-in constant.
    void ParseName(const Token& name) {
        FormulaSymbol symbol = m_Symbols.Resolve(name.text);
        switch (symbol.kind) {
        case FormulaSymbol::Kind::Variable: {
            Emit(Op::Var, +1).argument = symbol.variable;
            return;
        }
        case FormulaSymbol::Kind::Constant: {
            EmitConst(symbol.constantIsFloat, symbol.intConstant, symbol.constant);
            return;
        }
        case FormulaSymbol::Kind::Expression:
            // C++17 evaluates the right side of an assignment first. The expression is therefore
            // compiled, and m_Target restored, before Emit adds the instruction to the current
            // program.
            Emit(Op::Expr, +1).argument = CompileExpression(name, symbol.expression);
            return;
        case FormulaSymbol::Kind::Unknown:
            break;
        }
        if (name.text == "PI") {
            EmitConst(true, 0, 3.14159265358979323846);
            return;
        }
        if (name.text == "E") {
            EmitConst(true, 0, 2.71828182845904523536);
            return;
        }
        m_Lexer->Fail(name.position, "unknown name '" + std::string(name.text) + "'");
    }

    // Compiles a named expression into a program of its own the first time the
    // formula uses it; later uses refer to that program. The nesting it took
    // counts again at every use, as if it stood there in full.
    int CompileExpression(const Token& name, std::string_view text) {
        for (const Compiled& done : m_Compiled)
            if (done.name == name.text) {
                // A negative index marks an expression whose text is still being compiled, so
                // meeting it again means a cycle, direct or by way of other expressions.
                if (done.index < 0)
                    m_Lexer->Fail(name.position, "expression '" + std::string(name.text) + "' uses itself");
                if (m_Depth + done.height > CFormula::kMaxNesting)
                    FailNesting();
                m_MaxDepth = std::max(m_MaxDepth, m_Depth + done.height);
                return done.index;
            }
        size_t slot = m_Compiled.size();
        // Entered before compiling, so that the cycle check can find it. It is reached by slot
        // afterwards, because nested expressions may append and move the vector.
        m_Compiled.push_back({name.text, -1, 0});
        int index = static_cast<int>(m_F.m_Expressions.size());
        m_F.m_Expressions.emplace_back();
        int outerTarget = m_Target, outerStack = m_Stack, outerMax = m_MaxDepth, start = m_Depth;
        m_Target = index;
        // An expression runs on a stack of its own, so its depth is counted from zero.
        m_Stack = 0;
        // The peak restarts at the current depth to measure this expression alone, and is merged
        // with the outer peak afterwards.
        m_MaxDepth = m_Depth;
        {
            // The use itself costs a level. An expression made of a single variable, used at depth
            // 3, reaches 5 with the level of ParseTernary, so its height is 2.
            DepthGuard guard(*this);
            CompileText(text, "expression '" + std::string(name.text) + "'");
        }
        m_Compiled[slot].index = index;
        m_Compiled[slot].height = m_MaxDepth - start;
        m_MaxDepth = std::max(outerMax, m_MaxDepth);
        m_Target = outerTarget;
        m_Stack = outerStack;
        return index;
    }

    struct Compiled {
        std::string_view name;
        int index;  // -1 while it is being compiled
        int height; // nesting levels it takes where it is used
    };

    CFormula& m_F;
    const FormulaSymbols& m_Symbols;
    Lexer* m_Lexer = nullptr;
    int m_Target = -1; // the program being emitted: -1 the formula, else an expression
    int m_Depth = 0;
    int m_MaxDepth = 0;
    // Values on the stack of the current program at the point being emitted.
    int m_Stack = 0;
    std::vector<Compiled> m_Compiled;
};

// The trimmed copy in m_Text is what gets compiled. An error leaves the constructor as an
// exception, so no partly compiled formula comes into being.
CFormula::CFormula(std::string_view text, bool integerMode, const FormulaSymbols& symbols)
    : m_Text(Trim(text))
    , m_IntegerMode(integerMode) {
    FormulaCompiler compiler(*this, symbols);
    compiler.CompileText(m_Text, "formula '" + m_Text + "'");
}

namespace {

// Integer arithmetic: wrapping like the hardware it describes, never undefined.
struct IntOps {
    using T = int64_t;
    static T FromInt(int64_t v) { return v; }
    static T FromFloat(double v) { return TruncateToInt64(v); }
    static int64_t ToInt(T v) { return v; }
    static double ToFloat(T v) { return static_cast<double>(v); }
    static bool IsZero(T v) { return v == 0; }
    // The sum is formed in unsigned arithmetic, because signed overflow is undefined: the largest
    // value plus 1 becomes the smallest. Sub, Mul and Neg work the same way.
    static T Add(T a, T b) { return static_cast<T>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
    static T Sub(T a, T b) { return static_cast<T>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
    static T Mul(T a, T b) { return static_cast<T>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
    static T Neg(T a) { return static_cast<T>(0 - static_cast<uint64_t>(a)); }
    static T Div(T a, T b) {
        if (b == 0)
            throw RUNTIME_EXCEPTION("Division by zero");
        // The smallest int64_t divided by -1 overflows, so this case goes through Neg, which wraps
        // back to the smallest value. Other quotients are cut toward zero: -7/2 is -3.
        if (b == -1)
            return Neg(a);
        return a / b;
    }
    static T Mod(T a, T b) {
        if (b == 0)
            throw RUNTIME_EXCEPTION("Remainder of a division by zero");
        // The remainder by -1 is 0 for any value, and computing it would overflow for the smallest
        // one. Otherwise the sign follows the dividend: -7 % 3 is -1.
        if (b == -1)
            return 0;
        return a % b;
    }
    static T Pow(T base, T exponent) {
        // A negative power is a reciprocal cut to an integer: 2**-1 would be 0.5 and gives 0. Only
        // the bases 1 and -1 keep a nonzero result.
        if (exponent < 0) {
            if (base == 0)
                throw RUNTIME_EXCEPTION("Division by zero (0 to a negative power)");
            if (base == 1)
                return 1;
            if (base == -1)
                return (exponent % 2 == 0) ? 1 : -1;
            return 0;
        }
        uint64_t result = 1;
        uint64_t factor = static_cast<uint64_t>(base);
        uint64_t e = static_cast<uint64_t>(exponent);
        // Squares the factor and multiplies it in where the exponent has a set bit. For 3**5 the
        // result goes 1, 3, 3, 243 while the factor goes 3, 9, 81. A zero exponent gives 1, even
        // for base 0, and overflow wraps.
        while (e) {
            if (e & 1)
                result *= factor;
            factor *= factor;
            e >>= 1;
        }
        return static_cast<T>(result);
    }
    static T Lt(T a, T b) { return a < b; }
    static T Gt(T a, T b) { return a > b; }
    static T Le(T a, T b) { return a <= b; }
    static T Ge(T a, T b) { return a >= b; }
    static T Eq(T a, T b) { return a == b; }
    static T Ne(T a, T b) { return a != b; }
    static T Abs(T a) { return a < 0 ? Neg(a) : a; }
    static T Sgn(T a) { return a > 0 ? 1 : (a < 0 ? -1 : 0); }
};

// Has the same interface as IntOps, so one run loop serves both types. Comparisons give 1.0 or
// 0.0, and NaN counts as true because it does not equal zero.
struct FloatOps {
    using T = double;
    static T FromInt(int64_t v) { return static_cast<double>(v); }
    static T FromFloat(double v) { return v; }
    static int64_t ToInt(T v) { return TruncateToInt64(v); }
    static double ToFloat(T v) { return v; }
    static bool IsZero(T v) { return v == 0.0; }
    static T Add(T a, T b) { return a + b; }
    static T Sub(T a, T b) { return a - b; }
    static T Mul(T a, T b) { return a * b; }
    static T Neg(T a) { return -a; }
    static T Div(T a, T b) {
        // Throws as the integer form does, instead of giving infinity or NaN.
        if (b == 0.0)
            throw RUNTIME_EXCEPTION("Division by zero");
        return a / b;
    }
    // This is an integer remainder, unlike fmod: 7.9 % 3.2 is 7 % 3, or 1, and 5 % 0.5 throws
    // because the divisor is cut to 0.
    static T Mod(T a, T b) { return static_cast<double>(IntOps::Mod(ToInt(a), ToInt(b))); }
    static T Pow(T a, T b) { return std::pow(a, b); }
    static T Lt(T a, T b) { return a < b; }
    static T Gt(T a, T b) { return a > b; }
    static T Le(T a, T b) { return a <= b; }
    static T Ge(T a, T b) { return a >= b; }
    static T Eq(T a, T b) { return a == b; }
    static T Ne(T a, T b) { return a != b; }
    static T Abs(T a) { return std::fabs(a); }
    static T Sgn(T a) { return a > 0 ? 1.0 : (a < 0 ? -1.0 : 0.0); }
};

// Angles are in radians, and y matters to Round2 alone. Sgn, Neg and Abs are handled in Run
// through Ops, which keeps large integers exact.
double FloatFunction(Function function, double x, double y) {
    switch (function) {
    case Function::Sin:
        return std::sin(x);
    case Function::Cos:
        return std::cos(x);
    case Function::Tan:
        return std::tan(x);
    case Function::Asin:
        return std::asin(x);
    case Function::Acos:
        return std::acos(x);
    case Function::Atan:
        return std::atan(x);
    case Function::Exp:
        return std::exp(x);
    case Function::Ln:
        return std::log(x);
    case Function::Lg:
        return std::log10(x);
    case Function::Sqrt:
        return std::sqrt(x);
    case Function::Trunc:
        return std::trunc(x);
    case Function::Floor:
        return std::floor(x);
    case Function::Ceil:
        return std::ceil(x);
    case Function::Round:
        return std::round(x);
    case Function::Round2: {
        // The number of places is cut to a whole number and may be negative: ROUND(2.345, 1)
        // computes 23.45, 23, 2.3, and ROUND(1234, -2) gives 1200. Halves round away from zero.
        double scale = std::pow(10.0, std::trunc(y));
        return std::round(x * scale) / scale;
    }
    default:
        return x;
    }
}

} // namespace

// The values of the named expressions met so far in one evaluation.
template <class T>
struct CFormula::Memo {
    std::vector<T> values;
    // A separate flag is needed, because any value of T can be a genuine result.
    std::vector<uint8_t> known;
};

template <class T>
T CFormula::Evaluate(FormulaReader& reader) const {
    // The memo lives for one evaluation, so the next one reads the variables afresh. Without named
    // expressions it stays empty and allocates nothing.
    Memo<T> memo;
    if (!m_Expressions.empty()) {
        memo.values.resize(m_Expressions.size());
        memo.known.resize(m_Expressions.size());
    }
    return Run(m_Main, reader, memo);
}

template <class T>
T CFormula::Run(const Program& program, FormulaReader& reader, Memo<T>& memo) const {
    using Ops = std::conditional_t<std::is_same_v<T, int64_t>, IntOps, FloatOps>;
    // Programs needing up to 32 slots avoid the heap. The pushes below check no bounds; they rely
    // on maxStack from the compiler.
    T small[32];
    std::vector<T> large;
    T* stack = small;
    if (program.maxStack > 32) {
        large.resize(static_cast<size_t>(program.maxStack));
        stack = large.data();
    }
    int sp = 0;
    size_t pc = 0;
    const std::vector<Instruction>& code = program.code;
    const size_t end = code.size();
    while (pc < end) {
        // The counter moves on before the instruction runs, so a jump simply overwrites it.
        const Instruction& in = code[pc++];
        switch (in.op) {
        case Op::Expr: {
            size_t index = static_cast<size_t>(in.argument);
            // An expression is computed at the first use that is reached, by running its program
            // recursively with the same memo. One that sits in a skipped branch is not computed.
            if (!memo.known[index]) {
                memo.values[index] = Run(m_Expressions[index], reader, memo);
                memo.known[index] = 1;
            }
            stack[sp++] = memo.values[index];
            break;
        }
        case Op::Const:
            stack[sp++] =
                std::is_same_v<T, int64_t> ? static_cast<T>(in.intValue) : static_cast<T>(in.floatValue);
            break;
        case Op::Var:
            // The reader is asked at each use, so a variable written twice in a formula is read
            // twice.
            if constexpr (std::is_same_v<T, int64_t>)
                stack[sp++] = reader.ReadInt(in.argument);
            else
                stack[sp++] = reader.ReadFloat(in.argument);
            break;
        case Op::Neg:
            stack[sp - 1] = Ops::Neg(stack[sp - 1]);
            break;
        case Op::BitNot:
            // Bit operations go through int64_t in a float formula too: ~2.9 cuts to 2 and gives
            // -3.
            stack[sp - 1] = Ops::FromInt(~Ops::ToInt(stack[sp - 1]));
            break;
        case Op::JumpIfZero:
            // The condition is popped whether or not the jump is taken, which matches the -1
            // passed by ParseTernary.
            if (Ops::IsZero(stack[--sp]))
                pc = static_cast<size_t>(in.argument);
            break;
        case Op::Jump:
            pc = static_cast<size_t>(in.argument);
            break;
        case Op::AndJump:
            if (Ops::IsZero(stack[sp - 1])) {
                stack[sp - 1] = 0;
                pc = static_cast<size_t>(in.argument);
            } else {
                --sp;
            }
            break;
        case Op::OrJump:
            // The mirror of AndJump: a nonzero left value becomes 1 and skips the right operand.
            if (!Ops::IsZero(stack[sp - 1])) {
                stack[sp - 1] = 1;
                pc = static_cast<size_t>(in.argument);
            } else {
                --sp;
            }
            break;
        case Op::ToBool:
            stack[sp - 1] = Ops::IsZero(stack[sp - 1]) ? 0 : 1;
            break;
        case Op::Call: {
            // The first argument lies deepest. It must be fetched before sp drops, as must the
            // second one at the top.
            T x = stack[sp - in.argument];
            T y = in.argument > 1 ? stack[sp - 1] : T(0);
            sp -= in.argument;
            T r;
            switch (in.function) {
            case Function::Sgn:
                r = Ops::Sgn(x);
                break;
            case Function::Neg:
                r = Ops::Neg(x);
                break;
            case Function::Abs:
                r = Ops::Abs(x);
                break;
            // SQRT(10) in an integer formula gives 3. Integers beyond 2^53 may lose low digits on
            // the way through double, even with TRUNC.
            default:
                // Floating functions compute in double; an integer formula takes
                // the result truncated toward zero.
                r = Ops::FromFloat(FloatFunction(in.function, Ops::ToFloat(x), Ops::ToFloat(y)));
                break;
            }
            stack[sp++] = r;
            break;
        }
        // The remaining operations are binary: the right operand is popped and the left one is
        // overwritten in place, so the stack shrinks by one.
        default: {
            T b = stack[--sp];
            T& a = stack[sp - 1];
            switch (in.op) {
            case Op::Add:
                a = Ops::Add(a, b);
                break;
            case Op::Sub:
                a = Ops::Sub(a, b);
                break;
            case Op::Mul:
                a = Ops::Mul(a, b);
                break;
            case Op::Div:
                a = Ops::Div(a, b);
                break;
            case Op::Mod:
                a = Ops::Mod(a, b);
                break;
            case Op::Pow:
                a = Ops::Pow(a, b);
                break;
            case Op::Lt:
                a = Ops::Lt(a, b);
                break;
            case Op::Gt:
                a = Ops::Gt(a, b);
                break;
            case Op::Le:
                a = Ops::Le(a, b);
                break;
            case Op::Ge:
                a = Ops::Ge(a, b);
                break;
            case Op::Eq:
                a = Ops::Eq(a, b);
                break;
            case Op::Ne:
                a = Ops::Ne(a, b);
                break;
            case Op::Shl: {
                int64_t x = Ops::ToInt(a), n = Ops::ToInt(b);
                // C++ leaves shifts by a negative count or by 64 and more undefined, so these give
                // 0. Shifting the unsigned value avoids signed overflow.
                a = Ops::FromInt((n < 0 || n > 63) ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) << n));
                break;
            }
            case Op::Shr: {
                int64_t x = Ops::ToInt(a), n = Ops::ToInt(b);
                // The sign bit fills in from the left: -8 >> 1 is -4. A count outside 0 to 63
                // gives what shifting all bits out would leave, -1 for negative values and 0 for
                // others.
                a = Ops::FromInt((n < 0 || n > 63) ? (x < 0 ? -1 : 0) : (x >> n));
                break;
            }
            case Op::BitAnd:
                a = Ops::FromInt(Ops::ToInt(a) & Ops::ToInt(b));
                break;
            case Op::BitXor:
                a = Ops::FromInt(Ops::ToInt(a) ^ Ops::ToInt(b));
                break;
            case Op::BitOr:
                a = Ops::FromInt(Ops::ToInt(a) | Ops::ToInt(b));
                break;
            default:
                break;
            }
            break;
        }
        }
    }
    return sp > 0 ? stack[0] : T(0);
}

int64_t CFormula::EvaluateInt(FormulaReader& reader) const {
    // An integer formula stays in 64 bits throughout, so results above 2^53 come back exact.
    if (m_IntegerMode)
        return Evaluate<int64_t>(reader);
    // A float formula is truncated once at the end, so 7/2 is computed as 3.5 and returned as 3; a
    // result outside 64 bits throws.
    return TruncateToInt64(Evaluate<double>(reader));
}

double CFormula::EvaluateFloat(FormulaReader& reader) const {
    // The formula's mode decides the arithmetic, not the type asked for: 7/2 in an integer formula
    // returns 3.0 here.
    if (m_IntegerMode)
        return static_cast<double>(Evaluate<int64_t>(reader));
    return Evaluate<double>(reader);
}

} // namespace GenApi_3_1::detail
