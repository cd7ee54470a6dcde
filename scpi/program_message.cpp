/*
 * Parses a program message into program units with a recursive descent Parser that moves one
 * cursor, pos_, through a string_view of the message. Units splits the message at ';'. Unit reads
 * a header through ParseHeader and ParseMnemonic, then comma-separated parameters through
 * ParseParameter, which chooses the numeric, hash, string, character or expression reader by the
 * first character. Every syntax error throws a SyntaxFailure from Fail, so parsing stops at the
 * first one. ParseProgramMessage catches it and returns that error with no units. Block parameters
 * are views into the message text, so the message must stay alive while the result is used.
 */
#include "scpi/program_message.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace scpi {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsPrintable(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Space and DEL are excluded, so every control byte and every byte above 0x7E fails.
    return byte > 0x20 && byte < 0x7f;
}
// Only ASCII letters are changed; any other byte passes through as it is.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Roughly the power of ten of a decimal number's text: enough to tell a number too large for a double
// from one too small.
long long DecimalExponent(std::string_view number) {
    // For example, "123.4E5" has exponent 5 plus three digits before the point, giving 8, and
    // "0.00012E-300" has exponent -300 minus three, giving -303.
    long long exponent = 0;
    const std::size_t e = number.find_first_of("eE");
    if (e != std::string_view::npos) {
        // Only a '-' directly after the E negates the exponent; a '+' or no sign leaves it
        // positive.
        const bool negative = e + 1 < number.size() && number[e + 1] == '-';
        for (std::size_t i = e + 1; i < number.size(); ++i)
            if (IsDigit(number[i]))
                exponent = std::min<long long>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    const std::string_view mantissa = number.substr(0, e);
    const std::size_t first = mantissa.find_first_of("123456789");
    // A mantissa without a nonzero digit adds nothing to the exponent.
    if (first == std::string_view::npos) return exponent;
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    return exponent + (first < point ? static_cast<long long>(point - first)
                                     : -static_cast<long long>(first - point - 1));
}

// Fail throws this wrapper, so ParseProgramMessage catches only parser errors and lets any other
// exception through.
struct SyntaxFailure {
    Error error;
};

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    // An empty or whitespace-only message gives no units and no error. An empty unit, as in "A;;B"
    // or a trailing "A;", is a syntax error.
    std::vector<ProgramUnit> Units() {
        std::vector<ProgramUnit> units;
        SkipWhitespace();
        if (AtEnd()) return units;
        for (;;) {
            SkipWhitespace();
            if (AtEnd() || Peek() == ';') Fail(ErrorCode::kSyntaxError, "empty command");
            units.push_back(Unit());
            if (AtEnd()) return units;
            ++pos_;  // the ';' that Unit stopped at
        }
    }

  private:
    // Being noreturn lets readers such as ParseParameter end on a Fail without a return statement.
    [[noreturn]] void Fail(ErrorCode code, std::string detail) {
        throw SyntaxFailure{Error{code, std::move(detail)}};
    }
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return text_[pos_]; }
    void SkipWhitespace() {
        while (!AtEnd() && IsWhitespace(Peek())) ++pos_;
    }
    bool AtUnitEnd() const { return AtEnd() || Peek() == ';'; }

    // After ParseHeader the next byte is whitespace, ';' or the end, so any parameters are
    // separated from the header by whitespace.
    ProgramUnit Unit() {
        ProgramUnit unit;
        unit.header = ParseHeader();
        const std::size_t afterHeader = pos_;
        SkipWhitespace();
        if (AtUnitEnd()) return unit;
        if (pos_ == afterHeader) {
            const char c = Peek();
            if (unit.header.query || c == ',' || c == ':' || c == '?') {
                Fail(ErrorCode::kInvalidSeparator, "'" + std::string(1, c) + "' after " + unit.header.Text());
            }
            Fail(ErrorCode::kInvalidCharacter, "'" + std::string(1, c) + "' in " + unit.header.Text());
        }
        // Each parameter is followed by optional whitespace and then the unit's end or a ','. A
        // comma with nothing after it is a syntax error; any other printable byte is an invalid
        // separator.
        for (;;) {
            unit.parameters.push_back(ParseParameter());
            SkipWhitespace();
            if (AtUnitEnd()) return unit;
            if (Peek() != ',') {
                if (!IsPrintable(Peek()))
                    Fail(ErrorCode::kInvalidCharacter, "a byte outside printable ASCII");
                Fail(ErrorCode::kInvalidSeparator, "'" + std::string(1, Peek()) + "' after a parameter");
            }
            ++pos_;
            SkipWhitespace();
            if (AtUnitEnd()) Fail(ErrorCode::kSyntaxError, "a parameter missing after ','");
        }
    }

    // A name starts with a letter and goes on with letters and underscores, put in capitals. A run
    // of digits followed by a letter or underscore stays in the name; a final run of digits
    // becomes the suffix, which saturates at UINT32_MAX. So "sour2" gives SOUR with suffix 2, and
    // "ch1a" gives CH1A with no suffix.
    Mnemonic ParseMnemonic() {
        const std::size_t start = pos_;
        if (AtEnd() || !IsLetter(Peek())) {
            // A name missing before a separator or the end is a syntax error; any other byte that
            // is not a letter is an invalid character.
            if (AtEnd() || IsWhitespace(Peek()) || Peek() == ';' || Peek() == ':' || Peek() == '?')
                Fail(ErrorCode::kSyntaxError, "a header's name missing");
            Fail(ErrorCode::kInvalidCharacter, "'" + std::string(1, Peek()) + "' in a header");
        }
        Mnemonic mnemonic;
        while (!AtEnd() && (IsLetter(Peek()) || Peek() == '_')) mnemonic.name.push_back(Upper(text_[pos_++]));
        // Digits inside a mnemonic's name (a letter after them) are part of the name.
        while (!AtEnd() && IsDigit(Peek())) {
            std::size_t end = pos_;
            while (end < text_.size() && IsDigit(text_[end])) ++end;
            if (end < text_.size() && (IsLetter(text_[end]) || text_[end] == '_')) {
                while (pos_ < end) mnemonic.name.push_back(text_[pos_++]);
                while (!AtEnd() && (IsLetter(Peek()) || Peek() == '_'))
                    mnemonic.name.push_back(Upper(text_[pos_++]));
                continue;
            }
            std::uint64_t suffix = 0;
            for (; pos_ < end; ++pos_)
                suffix = std::min<std::uint64_t>(suffix * 10 + (text_[pos_] - '0'), UINT32_MAX);
            mnemonic.suffix = static_cast<std::uint32_t>(suffix);
        }
        // typed keeps the mnemonic's original case and digits, suffix included, for Header::Text.
        mnemonic.typed = std::string(text_.substr(start, pos_ - start));
        return mnemonic;
    }

    // Units calls Unit only after seeing a byte that is not ';', so the first Peek is in range. A
    // '*' makes a common header of one mnemonic. Otherwise the header is an optional leading ':'
    // and a path separated by ':'. A '?' then marks a query.
    Header ParseHeader() {
        Header header;
        if (Peek() == '*') {
            header.common = true;
            ++pos_;
            header.path.push_back(ParseMnemonic());
        } else {
            if (Peek() == ':') {
                header.absolute = true;
                ++pos_;
            }
            header.path.push_back(ParseMnemonic());
            while (!AtEnd() && Peek() == ':') {
                ++pos_;
                header.path.push_back(ParseMnemonic());
            }
        }
        if (!AtEnd() && Peek() == '?') {
            header.query = true;
            ++pos_;
        }
        // The header must end at whitespace, ';' or the end of the message. So "FREQ?X" and
        // "FREQ,1" give an invalid separator, while "FREQ$" gives an invalid character.
        if (!AtEnd() && !IsWhitespace(Peek()) && Peek() != ';') {
            const char c = Peek();
            if (header.query || c == '?' || c == ':' || c == ',' || c == '*')
                Fail(ErrorCode::kInvalidSeparator, "'" + std::string(1, c) + "' after " + header.Text());
            Fail(ErrorCode::kInvalidCharacter, "'" + std::string(1, c) + "' in " + header.Text());
        }
        return header;
    }

    Parameter ParseParameter() {
        const char c = Peek();
        if (IsDigit(c) || c == '+' || c == '-' || c == '.') return ParseDecimal();
        if (c == '#') return ParseHash();
        if (c == '\'' || c == '"') return ParseString();
        // Character data takes letters, digits and underscores and puts them in capitals, so
        // "sin2" gives SIN2.
        if (IsLetter(c)) {
            Parameter parameter;
            parameter.kind = ParameterKind::kCharacter;
            while (!AtEnd() && (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '_'))
                parameter.text.push_back(Upper(text_[pos_++]));
            return parameter;
        }
        if (c == '(') return ParseExpression();
        Fail(ErrorCode::kInvalidCharacter, "'" + std::string(1, c) + "' in a parameter");
    }

    Parameter ParseDecimal() {
        Parameter parameter;
        const std::size_t start = pos_;
        if (Peek() == '+' || Peek() == '-') {
            parameter.negative = Peek() == '-';
            ++pos_;
        }
        std::size_t digits = 0;
        // exact stays true only for digits with no point and no exponent; only then is magnitude
        // filled.
        bool exact = true;
        const std::size_t mantissa = pos_;
        while (!AtEnd() && IsDigit(Peek())) ++pos_, ++digits;
        if (!AtEnd() && Peek() == '.') {
            exact = false;
            ++pos_;
            while (!AtEnd() && IsDigit(Peek())) ++pos_, ++digits;
        }
        // A '.' or a sign with no digits is refused, while "5." and ".5" are both accepted.
        if (digits == 0) Fail(ErrorCode::kSyntaxError, "a number without digits");
        const std::size_t mantissaEnd = pos_;
        // An exponent: E, a sign perhaps, digits. An E without digits after it starts a suffix instead.
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            std::size_t look = pos_ + 1;
            if (look < text_.size() && (text_[look] == '+' || text_[look] == '-')) ++look;
            if (look < text_.size() && IsDigit(text_[look])) {
                exact = false;
                pos_ = look;
                while (!AtEnd() && IsDigit(Peek())) ++pos_;
            }
        }
        // The sign is left out of the text given to from_chars, which accepts no leading '+', and
        // is applied afterwards, so number and magnitude stay consistent.
        const std::string_view number = text_.substr(mantissa, pos_ - mantissa);
        double value = 0;
        const auto [end, result] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (result == std::errc::result_out_of_range) {
            // Too large is infinite, so that every range refuses it; too small is 0.
            value = DecimalExponent(number) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        } else if (result != std::errc() || end != number.data() + number.size()) {
            // This is reached when from_chars rejects the text or stops before its end.
            Fail(ErrorCode::kSyntaxError,
                 "'" + std::string(text_.substr(start, pos_ - start)) + "' is not a number");
        }
        parameter.number = parameter.negative ? -value : value;
        if (exact) {
            std::uint64_t magnitude = 0;
            const auto [intEnd, intResult] =
                std::from_chars(text_.data() + mantissa, text_.data() + mantissaEnd, magnitude);
            // A digit string too long for 64 bits leaves magnitude empty, and ToUnsigned then
            // falls back to the double.
            if (intResult == std::errc() && intEnd == text_.data() + mantissaEnd)
                parameter.magnitude = magnitude;
        }
        // A suffix, perhaps after whitespace: letters, and the '/' and digits of compound units.
        std::size_t look = pos_;
        while (look < text_.size() && IsWhitespace(text_[look])) ++look;
        // For example, "100 kHz" gives 100 with suffix KHZ, and "1E" gives 1 with suffix E,
        // because an exponent needs digits.
        if (look < text_.size() && (IsLetter(text_[look]) || text_[look] == '/')) {
            pos_ = look;
            while (!AtEnd() && (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '/' || Peek() == '_'))
                parameter.unit.push_back(Upper(text_[pos_++]));
        }
        return parameter;
    }

    // #H, #Q and #B introduce a hexadecimal, octal or binary integer. A digit after '#' instead
    // gives the number of digits in a block's length.
    Parameter ParseHash() {
        Parameter parameter;
        ++pos_;
        if (AtEnd()) Fail(ErrorCode::kSyntaxError, "'#' alone");
        const char kind = Upper(Peek());
        if (kind == 'H' || kind == 'Q' || kind == 'B') {
            ++pos_;
            const unsigned base = kind == 'H' ? 16 : kind == 'Q' ? 8 : 2;
            std::uint64_t value = 0;
            const auto [end, result] = std::from_chars(text_.data() + pos_, text_.data() + text_.size(),
                                                       value, static_cast<int>(base));
            if (end == text_.data() + pos_)
                Fail(ErrorCode::kSyntaxError, "'#" + std::string(1, kind) + "' without digits");
            pos_ = static_cast<std::size_t>(end - text_.data());
            // A value beyond 64 bits becomes infinity with no magnitude, as a decimal does, and
            // the kind stays numeric.
            parameter.number =
                result == std::errc() ? static_cast<double>(value) : std::numeric_limits<double>::infinity();
            if (result == std::errc()) parameter.magnitude = value;
            return parameter;
        }
        if (!IsDigit(kind))
            Fail(ErrorCode::kSyntaxError,
                 "'#" + std::string(1, Peek()) + "' is neither a block nor a number");
        parameter.kind = ParameterKind::kBlock;
        // For example, "#15hello" has one length digit giving length 5, and the block is "hello".
        const int lengthDigits = kind - '0';
        ++pos_;
        if (lengthDigits == 0) {
            // Indefinite: the rest of the message.
            parameter.block = text_.substr(pos_);
            pos_ = text_.size();
            return parameter;
        }
        // The length digits are checked against the bytes left before any is read, so Peek stays
        // within the text.
        if (text_.size() - pos_ < static_cast<std::size_t>(lengthDigits))
            Fail(ErrorCode::kBlockDataError, "a block's length cut short");
        std::uint64_t length = 0;
        for (int i = 0; i < lengthDigits; ++i, ++pos_) {
            if (!IsDigit(Peek()))
                Fail(ErrorCode::kBlockDataError, "'" + std::string(1, Peek()) + "' in a block's length");
            length = length * 10 + static_cast<std::uint64_t>(Peek() - '0');
        }
        // The length is compared with the bytes left, so the block never reaches past the message.
        if (text_.size() - pos_ < length) {
            Fail(ErrorCode::kBlockDataError, "a block of " + std::to_string(length) + " bytes holds " +
                                                 std::to_string(text_.size() - pos_));
        }
        parameter.block = text_.substr(pos_, static_cast<std::size_t>(length));
        pos_ += static_cast<std::size_t>(length);
        return parameter;
    }

    // A string ends only at the same quote that opened it, and the other quote is plain text
    // inside it. A doubled quote stands for one, so 'it''s' gives it's.
    Parameter ParseString() {
        Parameter parameter;
        parameter.kind = ParameterKind::kString;
        const char quote = text_[pos_++];
        for (;;) {
            if (AtEnd()) Fail(ErrorCode::kSyntaxError, "a string without its closing quote");
            const char c = text_[pos_++];
            if (c == quote) {
                if (!AtEnd() && Peek() == quote) {
                    parameter.text.push_back(quote);
                    ++pos_;
                    continue;
                }
                return parameter;
            }
            parameter.text.push_back(c);
        }
    }

    // Takes the text from '(' through its matching ')', nested parentheses and commas included, so
    // "(@1,(2))" is kept whole with its parentheses.
    Parameter ParseExpression() {
        Parameter parameter;
        parameter.kind = ParameterKind::kExpression;
        int depth = 0;
        const std::size_t start = pos_;
        do {
            if (AtEnd()) Fail(ErrorCode::kSyntaxError, "an expression without its ')'");
            const char c = text_[pos_++];
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        } while (depth > 0);
        parameter.text = std::string(text_.substr(start, pos_ - start));
        return parameter;
    }

    // A view only; Parameter::block points into it, so the message must outlive the parse result.
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// Rebuilds the header from each mnemonic as typed, with the leading '*' or ':' and a final '?',
// for example ":sour2:FREQ?".
std::string Header::Text() const {
    std::string text = common ? "*" : absolute ? ":" : "";
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) text += ':';
        text += path[i].typed;
    }
    if (query) text += '?';
    return text;
}

// A SyntaxFailure discards every unit parsed before it, so a message with one bad unit yields none
// of its units.
ParsedMessage ParseProgramMessage(std::string_view message) {
    ParsedMessage parsed;
    try {
        parsed.units = Parser(message).Units();
    } catch (const SyntaxFailure& failure) {
        parsed.units.clear();
        parsed.error = failure.error;
    }
    return parsed;
}

}  // namespace scpi
