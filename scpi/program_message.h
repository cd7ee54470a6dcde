// A program message parsed into its units: each a header (common *XXX, or a path of mnemonics with their
// numeric suffixes, absolute after a leading ':'), a query mark, and its parameters. Parsing checks the
// syntax only; what a header and its parameters mean is the command table's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scpi/scpi_error.h"

namespace scpi {

struct Mnemonic {
    std::string name;                     // capitals, without its suffix
    std::optional<std::uint32_t> suffix;  // SOURce2 → 2; saturates for absurd ones
    std::string typed;                    // as sent, for error texts
};

struct Header {
    bool common = false;    // *IDN?
    bool absolute = false;  // a leading ':'
    bool query = false;
    std::vector<Mnemonic> path;  // one mnemonic for a common header
    std::string Text() const;    // as sent, for error texts
};

enum class ParameterKind { kNumeric, kCharacter, kString, kBlock, kExpression };

struct Parameter {
    ParameterKind kind = ParameterKind::kNumeric;
    // Numeric: the value (±infinity beyond a double), the suffix in capitals, and the exact integer of a
    // number without fraction or exponent that fits 64 bits.
    double number = 0;
    std::string unit;
    std::optional<std::uint64_t> magnitude;  // |integer|
    bool negative = false;
    // Character data in capitals, a string's contents (quotes undoubled), a block's bytes, an expression.
    std::string text;
    std::string_view block;  // into the message, which must outlive it
};

struct ProgramUnit {
    Header header;
    std::vector<Parameter> parameters;
};

struct ParsedMessage {
    std::vector<ProgramUnit> units;
    Error error;  // the first syntax error; no units are kept then
};

ParsedMessage ParseProgramMessage(std::string_view message);

// Whitespace as IEEE 488.2 counts it: every byte up to space except LF.
inline bool IsWhitespace(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 && byte != '\n';
}

}  // namespace scpi
