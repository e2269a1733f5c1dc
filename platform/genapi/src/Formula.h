// SwissKnife and converter formulas.
//
// A formula is compiled once, when the description file loads, into a small
// stack program. Each named expression it uses is compiled once into a program
// of its own and evaluated at most once per evaluation, so a file whose
// expressions use one another many times costs time and memory in proportion
// to its size. Evaluation recurses only into those expressions, whose nesting
// counts towards the limit below, so no formula can exhaust the stack. Operators, precedence (highest first):
//   ( ) and calls, **, unary - + ~, * / %, + -, << >>, < > <= >=, = <>, &, ^, |,
//   &&, ||, ?:
// ** and ?: group to the right, the others to the left; &&, || and ?: evaluate
// only the operand they need. Integer formulas compute in 64-bit two's
// complement (wrapping), float formulas in double; in a float formula
// % << >> & | ^ ~ work on the operands truncated to 64-bit integers.
// Division or remainder by zero raises a RuntimeException.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace GenApi_3_1::detail {

// What a name in a formula stands for.
struct FormulaSymbol {
    enum class Kind { Unknown, Variable, Constant, Expression } kind = Kind::Unknown;
    int variable = -1;       // Variable: index handed to the reader
    double constant = 0;     // Constant: its value as a float
    int64_t intConstant = 0; // Constant: its value as an integer
    bool constantIsFloat = false;
    std::string_view expression; // Expression: its text, compiled once per formula
};

class FormulaSymbols {
public:
    virtual ~FormulaSymbols() = default;
    virtual FormulaSymbol Resolve(std::string_view name) const = 0;
};

// Supplies variable values during an evaluation.
class FormulaReader {
public:
    virtual ~FormulaReader() = default;
    virtual int64_t ReadInt(int variable) = 0;
    virtual double ReadFloat(int variable) = 0;
};

class CFormula {
public:
    CFormula() = default;
    // Compiles the text; throws a PropertyException naming the position of the
    // first error, an unknown name, or an expression that uses itself.
    CFormula(std::string_view text, bool integerMode, const FormulaSymbols& symbols);

    int64_t EvaluateInt(FormulaReader& reader) const;
    double EvaluateFloat(FormulaReader& reader) const;
    bool IsIntegerMode() const { return m_IntegerMode; }
    bool IsEmpty() const { return m_Main.code.empty(); }
    const std::string& Text() const { return m_Text; }

    // Nesting (parentheses, calls, unary operators, powers, conditionals,
    // expressions) beyond this depth is refused.
    static constexpr int kMaxNesting = 64;

    enum class Op : uint8_t {
        Const,
        Var,
        Neg,
        BitNot,
        Add,
        Sub,
        Mul,
        Div,
        Mod,
        Pow,
        Shl,
        Shr,
        Lt,
        Gt,
        Le,
        Ge,
        Eq,
        Ne,
        BitAnd,
        BitXor,
        BitOr,
        JumpIfZero,
        Jump,
        AndJump,
        OrJump,
        ToBool,
        Call,
        Expr // the value of named expression 'argument'
    };
    enum class Function : uint8_t {
        Sgn,
        Neg,
        Abs,
        Sin,
        Cos,
        Tan,
        Asin,
        Acos,
        Atan,
        Exp,
        Ln,
        Lg,
        Sqrt,
        Trunc,
        Floor,
        Ceil,
        Round,
        Round2
    };
    struct Instruction {
        Op op;
        Function function = Function::Sgn;
        int32_t argument = 0; // variable, expression index or jump target
        int64_t intValue = 0;
        double floatValue = 0;
    };

private:
    friend class FormulaCompiler;
    struct Program {
        std::vector<Instruction> code;
        int maxStack = 0;
    };
    template <class T>
    struct Memo;
    template <class T>
    T Evaluate(FormulaReader& reader) const;
    template <class T>
    T Run(const Program& program, FormulaReader& reader, Memo<T>& memo) const;

    std::string m_Text;
    bool m_IntegerMode = false;
    Program m_Main;
    std::vector<Program> m_Expressions; // referred to by Op::Expr
};

} // namespace GenApi_3_1::detail
