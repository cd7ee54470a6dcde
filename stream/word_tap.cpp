#include "stream/word_tap.h"

#include <algorithm>

TWordTap WordTap;

void TWordTap::Allocate() {
    if (slots_) return;
    slots_ = std::make_unique<std::atomic<std::uint64_t>[]>(kSlots);
}

void TWordTap::Enable() noexcept {
    // Release: a writer that sees the flag sees the ring allocated.
    if (slots_) enabled_.store(true, std::memory_order_release);
}

void TWordTap::Disable() noexcept { enabled_.store(false, std::memory_order_relaxed); }

void TWordTap::Write(const std::uint32_t* words, std::size_t n) noexcept {
    if (n == 0 || !enabled_.load(std::memory_order_acquire)) return;
    // Only this writer changes the indices, so a relaxed load of its own last store is enough.
    const std::uint64_t begin = written_.load(std::memory_order_relaxed);
    const std::uint64_t end = begin + n;
    const std::size_t kept = std::min(n, kCapacity);
    // Claim before overwriting: every slot store below is a release, so a reader whose acquire load took
    // one of the new words sees the claim too, and drops what it copied from the slots being reused. On
    // x86 release stores and acquire loads are plain moves.
    claimed_.store(end, std::memory_order_relaxed);
    const std::uint32_t* source = words + (n - kept);
    std::uint64_t number = end - kept;
    // A word that shares its slot with one already there keeps that one: only this writer stores, so
    // its relaxed load sees its own last store.
    constexpr std::uint64_t kLow = 0xFFFFFFFFu;
    if (number & 1) {
        std::atomic<std::uint64_t>& slot = SlotOf(number++);
        slot.store((slot.load(std::memory_order_relaxed) & kLow) | (std::uint64_t{*source++} << 32),
                   std::memory_order_release);
    }
    while (number + 1 < end) {
        // Whole slots, in runs up to the end of the ring.
        std::atomic<std::uint64_t>* slot = &SlotOf(number);
        const std::uint64_t run =
            std::min<std::uint64_t>((end - number) / 2, kSlots - ((number >> 1) & (kSlots - 1)));
        for (std::uint64_t i = 0; i < run; ++i, source += 2)
            slot[i].store(source[0] | (std::uint64_t{source[1]} << 32), std::memory_order_release);
        number += 2 * run;
    }
    if (number < end) {
        std::atomic<std::uint64_t>& slot = SlotOf(number);
        slot.store((slot.load(std::memory_order_relaxed) & ~kLow) | *source, std::memory_order_release);
    }
    written_.store(end, std::memory_order_release);
}

TWordTap::TRead TWordTap::Read(std::uint64_t from, std::span<std::uint32_t> out) const noexcept {
    TRead read;
    const std::uint64_t end = written_.load(std::memory_order_acquire);
    // A number beyond the end (from a reader that knew an older ring) reads from the end on.
    from = std::min(from, end);
    read.first = end - std::min<std::uint64_t>({end - from, kCapacity, out.size()});
    if (!slots_ || read.first == end) {
        read.first = end;
        read.lost = end - from;
        return read;
    }
    for (std::uint64_t number = read.first; number < end; ++number)
        out[number - read.first] =
            static_cast<std::uint32_t>(SlotOf(number).load(std::memory_order_acquire) >> (32 * (number & 1)));
    // The acquire loads pair with the writer's release stores: a copied word that a later write replaced
    // shows as a claim past its number + kCapacity.
    const std::uint64_t claimed = claimed_.load(std::memory_order_relaxed);
    const std::uint64_t valid = claimed > kCapacity ? claimed - kCapacity : 0;
    if (valid > read.first) {
        const std::uint64_t stale = std::min(valid, end) - read.first;
        std::copy(out.begin() + static_cast<std::ptrdiff_t>(stale),
                  out.begin() + static_cast<std::ptrdiff_t>(end - read.first), out.begin());
        read.first += stale;
    }
    read.count = static_cast<std::size_t>(end - read.first);
    read.lost = read.first - from;
    return read;
}
