// Benchmark of UTF-8 decoding and encoding against glibc's multibyte conversion and plain memcpy,
// on 1 MiB of ASCII and 1 MiB of mixed 1- to 4-byte text. Depends on kestrelengine/encoding.h.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "kestrelengine/encoding.h"

namespace {

// Measures UTF-8 conversion in both directions on two fixed texts, with the C library's
// per-character functions as peers and a plain copy as reference. The benchmark argument, 0 for
// ASCII and 1 for mixed, selects the text and ends up in the run's name. The texts are built once
// on first use, during a benchmark's setup, and shared from then on. main must set a UTF-8 locale
// before anything runs, because the C library conversions depend on it. The collector then gathers
// rates per name, and main prints medians and ratios.
const size_t kTextBytes = 1 << 20;

// Prose-like ASCII: words of varying length, spaces, punctuation and line feeds.
const std::string& asciiText() {
    static const std::string text = [] {
        std::string t;
        // The fixed seed makes the text identical in every run of the program, so results can be
        // compared.
        uint32_t seed = 12345;
        while (t.size() < kTextBytes) {
            seed = seed * 1103515245u + 12345u;
            // One draw shapes a whole word: bits from 16 up give a length of 1 to 9, and
            // overlapping shifts of the same value give the letters.
            int word = 1 + (seed >> 16) % 9;
            for (int i = 0; i < word; ++i) t += static_cast<char>('a' + (seed >> (i + 3)) % 26);
            // The top four bits choose the separator: 0 gives a line feed, 1 a comma, and the
            // other 14 values a space.
            t += (seed >> 28) == 0 ? '\n' : (seed >> 28) == 1 ? ',' : ' ';
        }
        // The last word may overshoot, so the text is cut to exactly 1 MiB. Cutting anywhere is
        // harmless because each character is one byte.
        t.resize(kTextBytes);
        return t;
    }();
    return text;
}

// Code points of every UTF-8 length, drawn in a fixed pseudo-random order, until 1 MiB of bytes.
const std::string& mixedText() {
    static const std::string text = [] {
        std::vector<int32_t> cps;
        size_t bytes = 0;
        uint32_t seed = 777;
        // Goes on only while the longest form, four bytes, still fits, so no character can pass
        // the limit. At most three bytes remain for the padding below.
        while (bytes + 4 <= kTextBytes) {
            seed = seed * 1664525u + 1013904223u;
            int32_t cp;
            // Two bits pick the encoded length, so the four lengths are about equally frequent by
            // character, not by byte.
            switch ((seed >> 24) % 4) {
                case 0:
                    // Printable ASCII only, 0x20 to 0x7E.
                    cp = 0x20 + (seed >> 8) % 0x5F;
                    bytes += 1;
                    break;
                case 1:
                    cp = 0xA0 + (seed >> 8) % (0x800 - 0xA0);
                    bytes += 2;
                    break;
                case 2:
                    // The range ends at 0xD7FF, below the surrogates, which have no valid UTF-8
                    // form and would make the C library conversions fail.
                    cp = 0x800 + (seed >> 8) % (0xD800 - 0x800);
                    bytes += 3;
                    break;
                default:
                    // Covers 0x10000 to 0x10FFFF, the last Unicode code point.
                    cp = 0x10000 + (seed >> 4) % 0x100000;
                    bytes += 4;
                    break;
            }
            cps.push_back(cp);
        }
        while (bytes < kTextBytes) {
            cps.push_back('.');
            ++bytes;
        }
        std::string t;
        Norvo::utf8Encode(cps, t);
        return t;
    }();
    return text;
}

// Any value other than 0 selects the mixed text. The first call for a text also builds it, so the
// benchmarks call this before their timed loops.
const std::string& textFor(int which) {
    return which == 0 ? asciiText() : mixedText();
}

void setLabel(benchmark::State& state, int which) {
    state.SetLabel(which == 0 ? "ascii" : "mixed");
}

void BM_Utf8Decode(benchmark::State& state) {
    const std::string& text = textFor(static_cast<int>(state.range(0)));
    // Declared outside the loop, so one list serves all iterations instead of being constructed
    // anew in each.
    std::vector<int32_t> cps;
    for (auto _ : state) {
        Norvo::utf8Decode(text, cps);
        benchmark::DoNotOptimize(cps.data());
        benchmark::ClobberMemory();
    }
    // The rate counts UTF-8 bytes, not code points, which puts decoding on the same scale as the
    // copy.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    setLabel(state, static_cast<int>(state.range(0)));
}

// glibc's restartable conversion, one character per call, into the same kind of list.
void BM_Mbrtowc(benchmark::State& state) {
    const std::string& text = textFor(static_cast<int>(state.range(0)));
    // One slot per byte is enough, since a character takes at least one byte; the list never has
    // to grow while timed.
    std::vector<int32_t> cps(text.size());
    for (auto _ : state) {
        // A zeroed state means no character is pending, so each pass starts afresh at the
        // beginning of the text.
        std::mbstate_t mb{};
        const char* p = text.data();
        size_t left = text.size();
        size_t k = 0;
        while (left > 0) {
            wchar_t wc;
            size_t used = std::mbrtowc(&wc, p, left, &mb);
            // mbrtowc returns 0 for a null character, and without this step the loop would never
            // advance past it.
            if (used == 0) used = 1;  // a zero byte
            // The error results are (size_t)-1 and (size_t)-2, huge unsigned values, so this one
            // comparison catches both.
            if (used > left) {        // invalid or incomplete: cannot happen with these texts
                std::abort();
            }
            cps[k++] = static_cast<int32_t>(wc);
            p += used;
            left -= used;
        }
        benchmark::DoNotOptimize(cps.data());
        benchmark::DoNotOptimize(k);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    setLabel(state, static_cast<int>(state.range(0)));
}

void BM_Memcpy(benchmark::State& state) {
    const std::string& text = textFor(static_cast<int>(state.range(0)));
    std::vector<char> copy(text.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    setLabel(state, static_cast<int>(state.range(0)));
}

// Encoding: bytes processed are the UTF-8 bytes produced, so the rates compare with decoding.
void BM_Utf8Encode(benchmark::State& state) {
    const std::string& text = textFor(static_cast<int>(state.range(0)));
    std::vector<int32_t> cps;
    // Decoding the text here, untimed, provides the encoder's input.
    Norvo::utf8Decode(text, cps);
    std::string out;
    for (auto _ : state) {
        Norvo::utf8Encode(cps, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    setLabel(state, static_cast<int>(state.range(0)));
}

void BM_Wcrtomb(benchmark::State& state) {
    const std::string& text = textFor(static_cast<int>(state.range(0)));
    std::vector<int32_t> cps;
    Norvo::utf8Decode(text, cps);
    // The slack of MB_LEN_MAX leaves room for a full-length character even at the end of the text,
    // so the loop needs no bounds check.
    std::string out(text.size() + MB_LEN_MAX, '\0');
    for (auto _ : state) {
        std::mbstate_t mb{};
        char* dst = &out[0];
        for (int32_t cp : cps) {
            size_t n = std::wcrtomb(dst, static_cast<wchar_t>(cp), &mb);
            // wcrtomb returns this for a character the locale cannot represent; adding it to dst
            // would move the pointer backwards.
            if (n == static_cast<size_t>(-1)) std::abort();
            dst += n;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    setLabel(state, static_cast<int>(state.range(0)));
}

BENCHMARK(BM_Utf8Decode)->Arg(0)->Arg(1);
BENCHMARK(BM_Mbrtowc)->Arg(0)->Arg(1);
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);
BENCHMARK(BM_Utf8Encode)->Arg(0)->Arg(1);
BENCHMARK(BM_Wcrtomb)->Arg(0)->Arg(1);

// Prints the usual table and keeps each run's rate for the ratio summary.
class RateCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The base class call prints the table; without it the override would silence the normal
        // output.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregate rows such as mean or standard deviation are skipped, since they would
            // distort the median, and so are failed runs.
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) rates[run.benchmark_name()].push_back(it->second.value);
        }
    }
    // The median over the repetitions (--benchmark_repetitions), 0 when the run was filtered out.
    double rate(const std::string& name) const {
        auto it = rates.find(name);
        if (it == rates.end() || it->second.empty()) return 0.0;
        // Sorts a copy, because this method is const and the stored order stays as reported. With
        // an even count the upper middle value is taken: of four rates, index 2.
        std::vector<double> sorted = it->second;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> rates;
};

}  // namespace

int main(int argc, char** argv) {
    // A C or C++ program starts in the "C" locale, where the multibyte functions do not handle
    // UTF-8, so this has to precede the benchmarks.
    if (!std::setlocale(LC_ALL, "C.UTF-8")) {
        std::fprintf(stderr, "the C.UTF-8 locale is not available\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RateCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nUTF-8 summary (MB/s, ratio = engine / peer)\n");
    for (int which = 0; which < 2; ++which) {
        const std::string arg = "/" + std::to_string(which);
        const char* label = which == 0 ? "ascii" : "mixed";
        double decode = reporter.rate("BM_Utf8Decode" + arg), mbrtowc = reporter.rate("BM_Mbrtowc" + arg);
        double encode = reporter.rate("BM_Utf8Encode" + arg), wcrtomb = reporter.rate("BM_Wcrtomb" + arg);
        double copy = reporter.rate("BM_Memcpy" + arg);
        const double mb = 1e6;
        // One absent rate drops the whole block for this text, as the ratios below would otherwise
        // divide by zero or show 0.
        if (decode <= 0 || mbrtowc <= 0 || encode <= 0 || wcrtomb <= 0 || copy <= 0) {
            std::printf("  %s: some runs were filtered out, no ratios\n", label);
            continue;
        }
        // The target is tested on the unrounded ratio: 2.996 prints as 3.00x but counts as NOT
        // met. Only decoding has a target; the encoding and copy figures are informative.
        std::printf("  %s: utf8Decode %8.1f  mbrtowc %8.1f  -> decode/mbrtowc %5.2fx  (target >= 3x: %s)\n",
                    label, decode / mb, mbrtowc / mb, decode / mbrtowc,
                    decode / mbrtowc >= 3.0 ? "met" : "NOT met");
        std::printf("  %s: utf8Encode %8.1f  wcrtomb %8.1f  -> encode/wcrtomb %5.2fx\n", label, encode / mb,
                    wcrtomb / mb, encode / wcrtomb);
        std::printf("  %s: memcpy     %8.1f  -> decode/memcpy %5.3fx  encode/memcpy %5.3fx\n", label,
                    copy / mb, decode / copy, encode / copy);
    }
    return 0;
}
