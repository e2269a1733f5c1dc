#include <istream>
#include <ostream>
#include <sstream>

#include "genapi/GCException.h"
#include "genapi/Persistence.h"

namespace GenApi_3_1 {

namespace {

const char kBagHeader[] = "# zkGenApi feature bag, format 1";
const char kBaggerHeader[] = "# zkGenApi feature bagger, format 1";
const char kBagEnd[] = "# end of feature bag: ";
const char kBaggerEnd[] = "# end of feature bagger: ";

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

[[noreturn]] void Refuse(size_t line, const std::string& message) {
    throw RUNTIME_EXCEPTION("Feature bag text line %zu: %s", line, message.c_str());
}

std::string Unescape(const std::string& text, size_t line) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            Refuse(line, "a value ends in a lone backslash");
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            Refuse(line, std::string("unknown escape '\\") + text[i] + "'");
        }
    }
    return out;
}

bool IsName(const std::string& name) {
    if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

bool NextLine(std::istream& in, std::string& text, size_t& line) {
    if (!std::getline(in, text))
        return false;
    ++line;
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return true;
}

void WriteInfo(std::ostream& out, const std::string& info) {
    if (info.empty())
        return;
    std::istringstream lines(info);
    std::string text;
    while (std::getline(lines, text))
        out << "# " << text << '\n';
}

// "<prefix><count> <noun>" with the count as decimal.
bool ParseEnd(const std::string& text, const char* prefix, size_t& count) {
    std::string p = prefix;
    if (text.compare(0, p.size(), p) != 0)
        return false;
    std::istringstream rest(text.substr(p.size()));
    return static_cast<bool>(rest >> count);
}

} // namespace

std::ostream& operator<<(std::ostream& out, const CFeatureBag& bag) {
    out << kBagHeader << '\n';
    WriteInfo(out, bag.m_Info);
    for (const CFeatureBag::Entry& entry : bag.m_Entries) {
        out << entry.feature << '\t';
        if (!entry.selectors.empty()) {
            out << '{';
            for (size_t i = 0; i < entry.selectors.size(); ++i)
                out << (i ? "\t" : "") << entry.selectors[i].first << '='
                    << Escape(entry.selectors[i].second);
            out << "}\t";
        }
        out << Escape(entry.value) << '\n';
    }
    out << kBagEnd << bag.m_Entries.size() << " entries\n";
    return out;
}

void CFeatureBag::Read(std::istream& in, size_t& line) {
    std::vector<Entry> entries;
    std::string text;
    if (!NextLine(in, text, line))
        Refuse(line, "the text is empty");
    if (text == kBaggerHeader)
        Refuse(line, "this is the text of a feature bagger, not of one feature bag");
    if (text != kBagHeader)
        Refuse(line, "this is no feature bag text");
    while (NextLine(in, text, line)) {
        size_t count = 0;
        if (ParseEnd(text, kBagEnd, count)) {
            if (count != entries.size())
                Refuse(line, "the bag ends after " + std::to_string(entries.size()) + " entries, not " +
                                 std::to_string(count));
            m_Entries = std::move(entries);
            return;
        }
        if (text.empty() || text[0] == '#')
            continue;
        size_t tab = text.find('\t');
        if (tab == std::string::npos)
            Refuse(line, "the entry has no value");
        Entry entry;
        entry.feature = text.substr(0, tab);
        if (!IsName(entry.feature))
            Refuse(line, "'" + entry.feature + "' is no feature name");
        std::string rest = text.substr(tab + 1);
        if (!rest.empty() && rest[0] == '{') {
            size_t close = rest.find('}');
            if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != '\t')
                Refuse(line, "the selector list is not closed by '}' and a tab");
            std::istringstream list(rest.substr(1, close - 1));
            std::string selector;
            while (std::getline(list, selector, '\t')) {
                size_t equals = selector.find('=');
                if (equals == std::string::npos || !IsName(selector.substr(0, equals)))
                    Refuse(line, "'" + selector + "' is no selector=value pair");
                entry.selectors.emplace_back(selector.substr(0, equals),
                                             Unescape(selector.substr(equals + 1), line));
            }
            rest = rest.substr(close + 2);
        }
        entry.value = Unescape(rest, line);
        entries.push_back(std::move(entry));
    }
    Refuse(line, "the text ends before the bag's end line (truncated)");
}

std::istream& operator>>(std::istream& in, CFeatureBag& bag) {
    size_t line = 0;
    bag.Read(in, line);
    return in;
}

gcstring CFeatureBag::ToString() const {
    std::ostringstream out;
    out << *this;
    return out.str();
}

void CFeatureBag::FromString(const gcstring& Text) {
    std::istringstream in(Text);
    in >> *this;
}

std::ostream& operator<<(std::ostream& out, const CFeatureBagger& bagger) {
    out << kBaggerHeader << '\n';
    WriteInfo(out, bagger.m_Info);
    for (const CFeatureBag& bag : bagger.m_Bags)
        out << '[' << bag.GetBagName() << "]\n" << bag;
    out << kBaggerEnd << bagger.m_Bags.size() << " bags\n";
    return out;
}

std::istream& operator>>(std::istream& in, CFeatureBagger& bagger) {
    size_t line = 0;
    std::string text;
    if (!NextLine(in, text, line))
        Refuse(line, "the text is empty");
    if (text == kBagHeader)
        Refuse(line, "this is the text of one feature bag, not of a feature bagger");
    if (text != kBaggerHeader)
        Refuse(line, "this is no feature bagger text");
    std::vector<CFeatureBag> bags;
    while (NextLine(in, text, line)) {
        size_t count = 0;
        if (ParseEnd(text, kBaggerEnd, count)) {
            if (count != bags.size())
                Refuse(line, "the bagger ends after " + std::to_string(bags.size()) + " bags, not " +
                                 std::to_string(count));
            bagger.m_Bags = std::move(bags);
            return in;
        }
        if (text.empty() || text[0] == '#')
            continue;
        if (text.size() < 3 || text.front() != '[' || text.back() != ']')
            Refuse(line, "a bag's name in [ ] is expected");
        CFeatureBag bag(text.substr(1, text.size() - 2));
        bag.Read(in, line);
        bags.push_back(std::move(bag));
    }
    Refuse(line, "the text ends before the bagger's end line (truncated)");
}

} // namespace GenApi_3_1
