#include "platform/x87_precision.h"

namespace platform {

#if defined(__i386__) || defined(__x86_64__)

namespace {

// Bits 8 and 9 of the control word: 00 single, 10 double, 11 extended.
constexpr std::uint16_t kPrecisionMask = 0x0300;
constexpr std::uint16_t kExtended = 0x0300;

std::uint16_t ControlWord() noexcept {
    std::uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

std::int32_t Bits(std::uint16_t word) noexcept {
    switch (word & kPrecisionMask) {
        case 0x0000:
            return 24;
        case 0x0200:
            return 53;
        default:  // 0x0100 is reserved; the unit then rounds to 64 bits
            return 64;
    }
}

// The main thread is set before main() runs, for every program that links the thread class.
const std::int32_t mainThreadAtLoad = EnsureExtendedPrecision();

}  // namespace

std::int32_t MainThreadPrecisionAtLoad() noexcept { return mainThreadAtLoad; }

std::int32_t X87PrecisionBits() noexcept { return Bits(ControlWord()); }

std::int32_t EnsureExtendedPrecision() noexcept {
    const std::uint16_t word = ControlWord();
    if ((word & kPrecisionMask) != kExtended) {
        const std::uint16_t extended = static_cast<std::uint16_t>(word | kExtended);
        __asm__ volatile("fldcw %0" : : "m"(extended));
    }
    return Bits(word);
}

#else

std::int32_t X87PrecisionBits() noexcept { return 64; }
std::int32_t EnsureExtendedPrecision() noexcept { return 64; }
std::int32_t MainThreadPrecisionAtLoad() noexcept { return 64; }

#endif

}  // namespace platform
