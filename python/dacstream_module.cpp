// The Python module dacstream: settings and figures in, through the engine that the window and
// dacstream-cli drive. Everything that blocks releases the interpreter's lock (GIL) first; the streaming
// thread never runs Python.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/scheduling_text.h"
#include "platform/str_to_int.h"
#include "platform/thread_start.h"
#include "python/stream_owner.h"
#include "session/session_stream.h"
#include "stream/board_list.h"
#include "stream/callback_source.h"
#include "stream/driver_library.h"
#include "stream/output_rest.h"
#include "stream/sample_player.h"
#include "stream/settings_ranges.h"
#include "stream/span_source.h"
#include "summary/stream_summary.h"

namespace py = pybind11;

namespace {

// An integer argument: a Python int or anything with __index__ (numpy's integers), bool aside.
struct Integer {
    // The argument after __index__, so a numpy integer arrives here as a plain Python int of any
    // size.
    py::int_ value;
};

}  // namespace

namespace pybind11::detail {

// Lets bound functions take Integer: pybind11 calls load on each argument, and when it returns
// false pybind11 tries the next overload or raises TypeError.
template <>
struct type_caster<Integer> {
    PYBIND11_TYPE_CASTER(Integer, const_name("int"));

    bool load(handle source, bool) {
        // Bools are refused before __index__ is asked, because True would otherwise pass as 1.
        // Floats fail PyIndex_Check and are refused as well.
        if (!source || PyBool_Check(source.ptr()) || !PyIndex_Check(source.ptr())) return false;
        // PyNumber_Index returns a new reference to an int, or null with an error set when
        // __index__ raises.
        PyObject* index = PyNumber_Index(source.ptr());
        if (index == nullptr) {
            // The error is cleared so that refusing the argument leaves no pending exception
            // behind while pybind11 goes on with its overload search.
            PyErr_Clear();
            return false;
        }
        // reinterpret_steal takes over the new reference from PyNumber_Index without adding one.
        value.value = reinterpret_steal<int_>(index);
        return true;
    }
    // Returning the value to Python hands out a new reference to the held int.
    static handle cast(const Integer& source, return_value_policy, handle) { return source.value.inc_ref(); }
};

}  // namespace pybind11::detail

namespace {

using pydac::StreamOwner;

[[noreturn]] void RaiseBuiltin(PyObject* type, const std::string& text);
// Declared ahead so that the default attribute list sits on the declaration; the definition below
// cannot repeat a default argument.
[[noreturn]] void Raise(py::handle type, const std::string& text,
                        const std::vector<std::pair<const char*, py::object>>& attributes = {});

// The cosine's rate as a Stream takes it: up to the board's base clock, which start() and the setter
// check, as dacstream-cli's --rate.
constexpr settings::Range kRate{settings::kSampleRate.min, UINT32_MAX, settings::kSampleRate.initial};
// Frame rates from 1 up to the largest 32-bit value. The initial 0 never serves as a default,
// since frame_rate is a required argument wherever this range is used.
constexpr settings::Range kFrameRate{1, UINT32_MAX, 0};

// How long wait() keeps the GIL released before it looks for a signal (Ctrl+C) and comes back.
constexpr std::chrono::milliseconds kWaitSlice{20};

// The module's exception types, created at import and never released.
struct Errors {
    // Borrowed handles to the types that BindErrors creates. They stay valid because BindErrors
    // never drops its own reference.
    py::handle base, boardNotFound, writeError, streamError;
};
// Filled once at import by BindErrors, before any function that raises these types can be called.
Errors errors;

// Raises type(text) with the given attributes set on the exception.
[[noreturn]] void Raise(py::handle type, const std::string& text,
                        const std::vector<std::pair<const char*, py::object>>& attributes) {
    // The instance is built from the text first, so that the attributes can be set on it before it
    // becomes the pending error.
    py::object error = type(text);
    for (const auto& [name, value] : attributes) error.attr(name) = value;
    // PyErr_SetObject makes the instance the current exception. error_already_set then carries it
    // through the C++ frames to pybind11, which hands it back to the caller.
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

// Raises one of Python's own exception types, not left to pybind11's mapping of the C++ ones.
[[noreturn]] void RaiseBuiltin(PyObject* type, const std::string& text) {
    PyErr_SetString(type, text.c_str());
    throw py::error_already_set();
}

// A RuntimeWarning from the caller's line; a filter that turns it into an error raises it.
void Warn(const std::string& text) {
    // Stack level 1 puts the warning on the Python line that called in. A nonzero return means a
    // warnings filter turned it into an exception, which is then passed on.
    if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) != 0) throw py::error_already_set();
}

// str() of any object as UTF-8 text, for quoting values in error messages.
std::string Text(py::handle value) { return py::str(value).cast<std::string>(); }

// A start or change that the session refused, as Python's and the module's exceptions.
[[noreturn]] void RaiseRefusal(const session::Error& error) {
    // Every listed case ends in a call that throws. Only the last three kinds fall out of the
    // switch into RuntimeError, and so does any kind not matched here.
    switch (error.kind) {
        case session::Error::Kind::BoardMissing:
            // A missing board becomes the module's BoardNotFound rather than a built-in type,
            // carrying the session's own text.
            Raise(errors.boardNotFound, error.what(), {});
        case session::Error::Kind::RateAboveClock:
        case session::Error::Kind::RateOutOfReach:
            // Both rate refusals get the setting's name as a prefix, the same way Setting words
            // its range errors.
            RaiseBuiltin(PyExc_ValueError, std::string("rate: ") + error.what());
        case session::Error::Kind::FrameRate:
        case session::Error::Kind::WaveSetting:
            RaiseBuiltin(PyExc_ValueError, error.what());
        case session::Error::Kind::BoardBusy:
        case session::Error::Kind::AlreadyRunning:
        case session::Error::Kind::ThreadFailed:
            break;
    }
    RaiseBuiltin(PyExc_RuntimeError, error.what());
}

// A setting checked against its range, with a text like dacstream-cli's usage errors.
std::uint32_t Setting(const char* name, const Integer& value, const settings::Range& range) {
    // PyLong_AsLongLongAndOverflow sets overflow instead of raising for ints past 64 bits. So
    // rate=2**70 gets the same range message as any other out-of-range value.
    const py::int_& number = value.value;
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    // With amplitude 40000 and a range of 1 to 32767 the check fails, and the text reads
    // "amplitude: 40000 is not a whole number from 1 to 32767".
    if (overflow != 0 || n < range.min || n > range.max) {
        throw py::value_error(std::string(name) + ": " + Text(number) + " is not a whole number from " +
                              std::to_string(range.min) + " to " + std::to_string(range.max));
    }
    // n lies within the range here, so the narrowing cast keeps its value whenever the range fits
    // 32 bits, as kRate's maximum of UINT32_MAX does.
    return static_cast<std::uint32_t>(n);
}

// Any 64-bit value passes, negatives included. Whether a board exists at that index shows only
// when a start or a write is refused with BoardMissing.
std::int64_t Board(const Integer& value) {
    const py::int_& number = value.value;
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    // Beyond 64 bits no board can exist; say so as for any other missing board.
    if (overflow != 0) Raise(errors.boardNotFound, "there is no board " + Text(number));
    return n;
}

// ---- Summary ----

// dacstream-cli's JSON summary of one stream, kept as the text it prints.
struct Summary {
    // The exact JSON text, kept so that as_dict and __repr__ give back the printed key order and
    // formatting.
    std::string json;
    // The parsed object. The per-key properties read it, and so do the figures of a stopped
    // stream.
    py::dict data;
};

// Parses with Python's own json module, so each call returns a fresh dict that the caller may
// modify.
py::object Loads(const std::string& json) { return py::module_::import("json").attr("loads")(json); }

py::object MakeSummary(const std::string& json) {
    // Parsing happens once here, with the GIL held, rather than on every attribute read.
    Summary summary{json, Loads(json)};
    // Casting an rvalue moves the Summary into a new Python Summary object of the class that
    // BindSummary registers.
    return py::cast(std::move(summary));
}

// The keys of the JSON summary, in its order: the summary of no stream has them all.
std::vector<std::string> SummaryKeys() {
    std::vector<std::string> keys;
    // An empty StreamSummary is serialized and parsed only to learn its keys. json.loads keeps the
    // text's order, so the properties follow the JSON's order.
    const py::dict object = Loads(summary::SummaryJson(summary::StreamSummary{}));
    for (const auto& item : object) keys.push_back(item.first.cast<std::string>());
    // A generator stream's alone; None for the others.
    keys.push_back("changes");
    return keys;
}

// ---- Wave ----

// A change's settings from keywords: function, frequency, amplitude, offset, phase, duty, symmetry.
generator::TWaveChange ChangeOf(const py::kwargs& settings) {
    // Every field starts unset, so only the keywords given end up in the change. Empty() below
    // catches a set() called with no keywords.
    generator::TWaveChange change;
    for (const auto& [key, value] : settings) {
        // kwargs keys are strings, so str() gives the keyword as written.
        const std::string name = py::str(key);
        if (name == "function") {
            const std::string function = py::str(value);
            // FunctionNamed gives an empty optional for an unknown name. That becomes a ValueError
            // listing the valid names.
            change.function = generator::FunctionNamed(function);
            if (!change.function) {
                throw py::value_error("function: unknown function \"" + function + "\" (one of " +
                                      generator::FunctionNames() + ")");
            }
        } else if (name == "frequency") {
            // cast<double> accepts Python ints and floats. Any other type makes pybind11 raise its
            // cast error.
            change.frequency = value.cast<double>();
        } else if (name == "amplitude") {
            change.amplitude = value.cast<double>();
        } else if (name == "offset") {
            change.offset = value.cast<double>();
        } else if (name == "phase") {
            change.phase = value.cast<double>();
        } else if (name == "duty") {
            change.duty = value.cast<double>();
        } else if (name == "symmetry") {
            change.symmetry = value.cast<double>();
        } else {
            // An unknown keyword is a TypeError, like a Python call given an unexpected keyword
            // argument.
            throw py::type_error("unknown setting " + name +
                                 " (function, frequency, amplitude, offset, phase, duty or symmetry change)");
        }
    }
    if (change.Empty()) throw py::value_error("a change needs at least one setting");
    return change;
}

// One generated channel's settings; bound to the Stream that generates it, a change of a setting while that
// stream runs lands on the next frame not yet written.
struct Wave {
    // The generator's full settings. Change keeps them current even while a stream runs, so the
    // property getters read the latest values.
    generator::TWave wave;
    std::optional<int> channel;          // none: its place in the Stream's waves
    std::shared_ptr<StreamOwner> owner;  // the Stream's, once given to one

    // While the owning stream runs, the change goes to the stream first. The local copy is updated
    // only once the stream accepts it, so a refused change leaves both as they were.
    void Change(const generator::TWaveChange& change) {
        if (owner && owner->Runs()) {
            try {
                // The GIL is released around the call into the owner, as it is for every
                // StreamOwner call in this module.
                py::gil_scoped_release release;
                owner->ChangeWave(wave.channel, change, generator::TWhen::Next());
            } catch (const session::Error& refused) {
                // RaiseRefusal throws, so the local wave below is not updated.
                RaiseRefusal(refused);
            }
        }
        // Changed returns the settings with the change merged in; the old value is moved in and
        // replaced.
        wave = generator::Changed(std::move(wave), change);
    }
    void Set(const py::kwargs& settings) { Change(ChangeOf(settings)); }
    // The settings that a running stream cannot change.
    void ThrowIfRunning(const char* name) const {
        if (owner && owner->Runs())
            RaiseBuiltin(PyExc_RuntimeError, std::string(name) + " cannot change while the stream runs");
    }
};

// Builds an unowned Wave for the Python constructor. Each argument is checked for shape and type
// here, and WaveProblem judges the settings together. The channel stays optional so that a Stream
// can assign it later.
std::shared_ptr<Wave> MakeWave(const std::string& function, double frequency, double amplitude, double offset,
                               double phase, double duty, std::optional<double> symmetry, std::uint64_t seed,
                               std::optional<py::tuple> sweep, std::optional<py::tuple> burst,
                               std::optional<py::object> data, std::optional<int> channel) {
    // Made as a shared_ptr because Wave is bound with a shared_ptr holder, so Python and the
    // Stream that takes it share the one object.
    auto made = std::make_shared<Wave>();
    generator::TWave& wave = made->wave;
    const auto named = generator::FunctionNamed(function);
    if (!named) {
        throw py::value_error("function: unknown function \"" + function + "\" (one of " +
                              generator::FunctionNames() + ")");
    }
    wave.function = *named;
    wave.frequency = frequency;
    wave.amplitude = amplitude;
    wave.offset = offset;
    wave.phase = phase;
    wave.duty = duty;
    // Left empty when not given; the symmetry getter then asks SymmetryOf for the function's own
    // value.
    wave.symmetry = symmetry;
    wave.seed = seed;
    if (sweep) {
        // A sweep tuple has two or three items: the target Hz, the seconds, and optionally "log"
        // or "linear". With only two items, to.log keeps its default.
        if (sweep->size() < 2 || sweep->size() > 3)
            throw py::value_error("sweep: (to_hz, seconds) or (to_hz, seconds, \"log\")");
        // emplace creates the sweep inside the wave and returns a reference to it, which is then
        // filled in.
        generator::TSweep& to = wave.sweep.emplace();
        to.toHz = (*sweep)[0].cast<double>();
        to.seconds = (*sweep)[1].cast<double>();
        if (sweep->size() == 3) {
            const std::string kind = py::str((*sweep)[2]);
            if (kind != "log" && kind != "linear") throw py::value_error("sweep: \"log\" or \"linear\"");
            to.log = kind == "log";
        }
    }
    if (burst) {
        // The cycles are cast to an unsigned 64-bit int, so a negative count fails the cast.
        if (burst->size() != 2) throw py::value_error("burst: (cycles, period_s)");
        wave.burst = generator::TBurst{(*burst)[0].cast<std::uint64_t>(), (*burst)[1].cast<double>()};
    }
    if (data) {
        // Read once, here: the generator keeps a copy of its own, never this array.
        const py::array_t<std::int16_t> samples = py::array::ensure(*data);
        // The dtype of the object as given, before any conversion, is what decides. Without this
        // check a float array could pass once converted to int16.
        const py::object dtype = py::module_::import("numpy").attr("asarray")(*data).attr("dtype");
        if (!samples || Text(dtype) != "int16")
            RaiseBuiltin(PyExc_TypeError, "data: dtype " + Text(dtype) + "; an int16 array is a period");
        if (samples.ndim() != 1) throw py::value_error("data: one dimension, one period of samples");
        wave.arbitrary.assign(samples.data(), samples.data() + samples.size());
    }
    // Channels run from 0 to 3, one per board output. None leaves the wave's place in the Stream's
    // list to decide.
    if (channel && (*channel < 0 || *channel > 3)) throw py::value_error("channel: 0 to 3");
    made->channel = channel;
    // WaveProblem returns an empty text when the settings fit together; any other text is raised
    // as it stands.
    if (const std::string problem = generator::WaveProblem(wave); !problem.empty())
        throw py::value_error(problem);
    return made;
}

// What became of a change given by Stream.schedule(): filled in once the module's delivery thread has taken
// its report.
struct ChangeHandle {
    // Shared with the Stream, so the handle can still ask for reports after the Stream object is
    // gone.
    std::shared_ptr<StreamOwner> owner;
    int channel = 0;
    std::optional<std::uint64_t> id;  // none until the stream that carries it started

    // Looks the change up by its id in the stream's current reports. When no report with that id
    // exists yet, the result is empty, so each property read asks again.
    std::optional<generator::TChangeReport> Report() const {
        if (!id) return std::nullopt;
        std::vector<generator::TChangeReport> reports;
        {
            py::gil_scoped_release release;
            reports = owner->ChangeReports();
        }
        for (const auto& report : reports) {
            // A linear search over reports that are copied out whole on each call.
            if (report.id == *id) return report;
        }
        return std::nullopt;
    }
};

// ---- Stream ----

class Stream {
  public:
    // The integers are checked in the order board, amplitude, rate, samples, so the first bad one
    // names itself in the ValueError.
    Stream(const Integer& board, const Integer& amplitude, const Integer& rate, const Integer& samples,
           std::optional<std::vector<std::shared_ptr<Wave>>> waves) {
        settings_.board = Board(board);
        settings_.amplitude = Setting("amplitude", amplitude, settings::kAmplitude);
        settings_.rate = Setting("rate", rate, kRate);
        settings_.samples = Setting("samples", samples, settings::kWaveSamples);
        if (waves) {
            // A waves list must hold 1 to 4 Waves; None keeps the cosine.
            if (waves->empty() || waves->size() > 4) throw py::value_error("waves: 1 to 4 Waves");
            for (std::size_t k = 0; k < waves->size(); ++k) {
                Wave& wave = *(*waves)[k];
                // A Wave that already has an owner is refused, so one Wave never drives two
                // streams.
                if (wave.owner) throw py::value_error("waves: a Wave belongs to one Stream");
                // A Wave without a channel takes its position: [a, b] with no channels gives
                // channels 0 and 1. The assignment is made before the checks below, so it stays in
                // the waves even when the list is then refused.
                wave.wave.channel = wave.channel.value_or(static_cast<int>(k));
            }
            // WavesProblem judges the set as a whole, working on copies of the settings.
            std::vector<generator::TWave> set;
            for (const auto& wave : *waves) set.push_back(wave->wave);
            if (const std::string problem = generator::WavesProblem(set); !problem.empty())
                throw py::value_error("waves: " + problem);
            // Ownership is handed out only after every check has passed, so a refused list leaves
            // its Waves free for another Stream.
            for (const auto& wave : *waves) wave->owner = owner_;
            waves_ = std::move(*waves);
        }
    }

    // Handed to Python as a list of the same Wave objects, through their shared holders.
    const std::vector<std::shared_ptr<Wave>>& waves() const { return waves_; }

    // A change at a frame (an int) or a time since the clock started (a float, rounded to a frame).
    std::shared_ptr<ChangeHandle> Schedule(const py::object& at, int channel, const py::kwargs& settings) {
        // With no generated waves, as for the cosine or a played array, there is no channel to
        // schedule on.
        if (waves_.empty()) RaiseBuiltin(PyExc_RuntimeError, "this Stream generates no waves");
        generator::TWhen when;
        // bool is a subclass of int in Python, so it is refused before the index check would take
        // True as frame 1.
        if (PyBool_Check(at.ptr())) throw py::type_error("at: a frame (int) or seconds (float)");
        if (PyIndex_Check(at.ptr())) {
            // Any object with __index__ is a frame. cast<long long> raises for one past 64 bits.
            const auto frame = at.cast<long long>();
            if (frame < 0)
                throw py::value_error("at: frame " + std::to_string(frame) + " is before the first");
            when = generator::TWhen::AtFrame(static_cast<std::uint64_t>(frame));
        } else {
            // Anything else is cast to double as seconds; a value that is not a number makes
            // pybind11 raise its cast error.
            when = generator::TWhen::AtSeconds(at.cast<double>());
        }
        const generator::TWaveChange change = ChangeOf(settings);
        // The handle starts without an id. It gets one now if the stream runs, or at the next
        // Start otherwise.
        auto handle = std::make_shared<ChangeHandle>(ChangeHandle{owner_, channel, std::nullopt});
        // While the stream runs, the owner takes the change directly and its id comes back at
        // once. The module's own checks below apply only before a start.
        if (owner_->Runs()) {
            try {
                py::gil_scoped_release release;
                handle->id = owner_->ChangeWave(channel, change, when);
            } catch (const session::Error& refused) {
                RaiseRefusal(refused);
            }
            return handle;
        }
        // Before a start the module checks that some Wave generates the channel. With waves on 0
        // and 1, channel 2 raises ValueError.
        bool generated = false;
        for (const auto& wave : waves_) generated = generated || wave->wave.channel == channel;
        if (!generated) throw py::value_error("channel " + std::to_string(channel) + " is not generated");
        // !(seconds >= 0) also refuses NaN, which fails every ordered comparison.
        if (when.kind == generator::TWhen::TKind::Seconds && !(when.seconds >= 0))
            throw py::value_error("at: a time before the clock started");
        // Kept in settings_ to go out with the next Start. pendingHandles_ grows in the same
        // order, so the ids can be matched by position.
        settings_.changes.push_back({channel, change, when});
        pendingHandles_.push_back(handle);
        return handle;
    }

    // An array to play: frames x channels samples of kind, C-contiguous in native order (array keeps
    // them alive); data is its memory, which the stream reads in place.
    struct Played {
        // Keeps the array, converted or not, alive while the stream reads data in place. It is set
        // to None at the stop.
        py::object array;
        // An address inside array's buffer; valid only while array is held.
        const void* data = nullptr;
        samples::TSampleKind kind = samples::TSampleKind::Signed16;
        int channels = 0;
        std::int64_t frames = 0;
        // Frames per second. The board's word rate is this figure times channels.
        std::uint32_t frameRate = 0;
        bool loop = false;
        // The native dtype's name, shown by __repr__ and handed to the session with the play
        // settings.
        std::string format;
    };
    // The constructor play() uses. The cosine settings take their initial values, since a played
    // Stream refuses to set them.
    Stream(std::int64_t board, Played played) : played_(std::move(played)) {
        settings_.board = board;
        settings_.amplitude = settings::kAmplitude.initial;
        settings_.samples = settings::kWaveSamples.initial;
        // The word rate is frames per second times channels: 48000 Hz with 2 channels gives 96000
        // words per second.
        settings_.rate = played_->frameRate * static_cast<std::uint32_t>(played_->channels);
    }

    // Garbage collection of a running stream stops it as stop() does.
    ~Stream() {
        // A stream that does not run is left alone. Otherwise the StreamEnd that Stop returns is
        // dropped, so no summary is kept and nothing is raised from the destructor.
        if (!owner_->Runs()) return;
        py::gil_scoped_release release;
        owner_->Stop();
    }

    // Not copyable: each Stream owns one StreamOwner, which its Waves and WaveChanges point to as
    // well.
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // What a start needs without the GIL: the settings, and for a played array its source (an array
    // already played raises RuntimeError: it is let go when the stream stops).
    std::optional<pydac::PlaySettings> PlayToStart() const {
        // Cosine and wave streams have no play settings. For a played array, each call builds a
        // new TSpanSource over the memory that played_ holds.
        if (!played_) return std::nullopt;
        // After a stop the array reference has been dropped and data may no longer point to live
        // memory, so a second start is refused.
        if (played_->array.is_none())
            RaiseBuiltin(PyExc_RuntimeError, "the array has been played: call dacstream.play() again");
        pydac::PlaySettings play;
        play.source = std::make_unique<TSpanSource>(played_->data, played_->kind, played_->channels,
                                                    static_cast<std::size_t>(played_->frames));
        play.loop = played_->loop;
        play.frameRate = played_->frameRate;
        play.format = played_->format;
        play.frames = played_->frames;
        return play;
    }
    const pydac::StreamSettings& settings() const { return settings_; }
    // A reference into the shared StreamOwner, through which StartTogether gathers the owners.
    StreamOwner& owner() const { return *owner_; }
    // After a start: the last summary is the next stop's; a rate the board misses by more than 0.1 % is
    // said once.
    void MarkStarted() {
        // The previous summary is cleared, so wait() and the figures follow the new run. The
        // owner's rate note is read without the GIL and given as a RuntimeWarning.
        last_ = py::none();
        std::string note;
        {
            py::gil_scoped_release release;
            note = owner_->RateNote();
        }
        if (!note.empty()) Warn(note);
    }

    // The object's members are touched only with the GIL held: what a call needs without it, it copies.
    void Start() {
        // The waves' current settings are copied into settings_ at every start, so changes made
        // through Wave setters while stopped go out too.
        settings_.waves.clear();
        for (const auto& wave : waves_) settings_.waves.push_back(wave->wave);
        // The GIL-free call sees this local copy; settings_ itself is only touched with the GIL
        // held.
        const pydac::StreamSettings settings = settings_;
        // PlayToStart runs with the GIL because it may raise a Python exception.
        std::optional<pydac::PlaySettings> play = PlayToStart();
        try {
            py::gil_scoped_release release;
            owner_->Start(settings, std::move(play));
        } catch (const session::Error& refused) {
            RaiseRefusal(refused);
        }
        // Reached only after a successful start, since a refusal has thrown above.
        MarkStarted();
        // The changes given before the start now have their ids.
        std::vector<std::uint64_t> ids;
        {
            py::gil_scoped_release release;
            ids = owner_->StartChangeIds();
        }
        // Ids are matched to the pending handles by position: three changes scheduled before the
        // start get ids[0], ids[1] and ids[2] in the order they were scheduled. The bound on both
        // sizes keeps a shorter list from being read past its end.
        for (std::size_t i = 0; i < pendingHandles_.size() && i < ids.size(); ++i)
            pendingHandles_[i]->id = ids[i];
        pendingHandles_.clear();
        // Cleared so that the next start does not send the same changes again.
        settings_.changes.clear();
    }

    // owner_->Stop() returns nothing when there was no stream to stop. The last summary, or None,
    // then comes back unchanged.
    py::object Stop(bool raise) {
        std::optional<pydac::StreamEnd> end;
        {
            py::gil_scoped_release release;
            end = owner_->Stop();
        }
        if (!end) return last_;
        // The stream no longer reads the array.
        if (played_) played_->array = py::none();
        // Another thread may have stopped it; the problems are raised once, by the call that stopped it.
        if (end->stoppedNow || last_.is_none()) last_ = MakeSummary(end->json);
        // raise is false on the way out of an interrupt or an exception in a with block, where
        // only the stop is wanted.
        if (raise && end->stoppedNow) {
            // Once per stream, by the call that stopped it; the stream went on, so it is no error.
            const std::vector<std::string> gaps = summary::GapTexts(end->report);
            if (!gaps.empty()) {
                std::string text;
                // The gap texts are joined with "; " into one warning: "a" and "b" give "a; b".
                for (const std::string& gap : gaps) text += (text.empty() ? "" : "; ") + gap;
                Warn(text);
            }
            // Runs after the warning, so a warnings filter that turns the gaps into an error
            // raises that instead of StreamError.
            RaiseProblems(*end);
        }
        return last_;
    }

    // Polls in slices of at most kWaitSlice with the GIL released, so other Python threads run and
    // signals are checked between slices.
    py::object Wait(std::optional<double> timeout) {
        // !(timeout >= 0) refuses negative values and NaN.
        if (timeout && !(*timeout >= 0))
            throw py::value_error("timeout must be None or a number of seconds >= 0");
        // A stream that is not running gives its last summary, or RuntimeError if it has never had
        // one.
        if (!owner_->Runs()) {
            if (last_.is_none()) RaiseBuiltin(PyExc_RuntimeError, "the stream has not been started");
            return last_;
        }
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> deadline;
        if (timeout) {
            // The timeout in seconds, a double, is converted to steady_clock ticks. steady_clock
            // does not move when the wall clock is set.
            deadline = Clock::now() +
                       std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*timeout));
        }
        for (;;) {
            auto slice = kWaitSlice;
            if (deadline) {
                // The last slice is cut to the time left, rounded up to whole milliseconds: with
                // 7.3 ms left it waits 8 ms. The max with zero keeps a passed deadline from giving
                // a negative wait.
                slice = std::min(slice, std::chrono::ceil<std::chrono::milliseconds>(
                                            std::max(*deadline - Clock::now(), Clock::duration::zero())));
            }
            bool ended = false;
            {
                py::gil_scoped_release release;
                ended = owner_->AwaitEnd(slice);
            }
            // The stream ended by itself; Stop(true) runs the stop sequence and raises whatever
            // ended it.
            if (ended) return Stop(true);
            // A signal's Python handler runs here, on the main thread; Ctrl+C raises KeyboardInterrupt,
            // which leaves only after the ordinary stop sequence.
            if (PyErr_CheckSignals() != 0) {
                // error_already_set takes the pending exception out of the interpreter, so Stop
                // runs with no error set; the exception is then thrown again.
                py::error_already_set interrupt;
                Stop(false);
                throw interrupt;
            }
            // On timeout the result is None and the stream keeps running.
            if (deadline && Clock::now() >= *deadline) return py::none();
        }
    }

    bool Running() const { return owner_->Runs(); }

    // A figure of the stream: live while it runs, else from its last summary, else none.
    template <class Live>
    py::object Figure(const char* key, Live live) const {
        // owner_->Live() gives a report only while the stream runs. Otherwise the last summary is
        // read under the same key, so words_written after a stop comes from the JSON.
        std::optional<TStreamReport> report;
        {
            py::gil_scoped_release release;
            report = owner_->Live();
        }
        if (report) return live(*report);
        if (!last_.is_none()) return last_.cast<const Summary&>().data[key];
        return py::none();
    }

    std::int64_t board() const { return settings_.board; }
    std::uint32_t amplitude() const { return settings_.amplitude; }
    std::uint32_t rate() const { return settings_.rate; }
    std::uint32_t samples() const { return settings_.samples; }

    // Unlike SetRate, no refusal is caught here, and the value is stored in settings_ before the
    // owner is told.
    void SetAmplitude(const Integer& value) {
        ThrowIfPlayed("amplitude");
        settings_.amplitude = Setting("amplitude", value, settings::kAmplitude);
        const std::uint32_t amplitude = settings_.amplitude;
        py::gil_scoped_release release;
        owner_->SetAmplitude(amplitude);
    }
    // Checked against kRate first. The new rate is stored only after the owner accepts it, so a
    // rate the running board cannot reach leaves the rate property unchanged.
    void SetRate(const Integer& value) {
        ThrowIfPlayed("rate");
        const std::uint32_t rate = Setting("rate", value, kRate);
        try {
            py::gil_scoped_release release;
            owner_->SetRate(rate);
        } catch (const session::Error& refused) {
            RaiseRefusal(refused);
        }
        settings_.rate = rate;
    }
    void SetSamples(const Integer& value) {
        ThrowIfPlayed("samples");
        settings_.samples = Setting("samples", value, settings::kWaveSamples);
        const std::uint32_t samples = settings_.samples;
        py::gil_scoped_release release;
        owner_->SetSamples(samples);
    }

    const std::optional<Played>& played() const { return played_; }

    // The memory the running stream's player reads: for checking that an array is played in place.
    py::object SourceAddress() const {
        std::optional<const void*> data;
        {
            py::gil_scoped_release release;
            data = owner_->PlayedData();
        }
        if (!data) return py::none();
        return py::int_(reinterpret_cast<std::uintptr_t>(*data));
    }

  private:
    // A stream that did not end cleanly raises, as dacstream-cli exits 1: the streaming thread's end
    // first, then the failed writes; the summary goes with the exception.
    // A played array has no cosine settings; its rate is its frame rate.
    void ThrowIfPlayed(const char* name) const {
        if (played_) {
            RaiseBuiltin(PyExc_RuntimeError,
                         std::string(name) + " is a setting of the cosine; this Stream plays an array");
        }
    }

    // Checks in a fixed order and raises the first problem that applies: an exception on the
    // streaming thread, then a failed interrupt wait, then failed writes. Each exception carries
    // the Summary as its summary attribute.
    void RaiseProblems(const pydac::StreamEnd& end) {
        const auto& ended = end.report.Ended;
        if (ended && ended->How == TStreamEnd::Exception) {
            // code is None because an exception carries no error code.
            Raise(errors.streamError, summary::WorkerExceptionText(ended->Exception),
                  {{"code", py::none()}, {"summary", last_}});
        }
        if (ended && ended->How == TStreamEnd::FailedWait) {
            Raise(errors.streamError, summary::FailedWaitText(ended->Result),
                  {{"code", py::int_(ended->Result)}, {"summary", last_}});
        }
        if (end.writeErrorCount > 0) {
            Raise(errors.writeError, summary::WriteFailuresText(end.writeErrorCount),
                  {{"count", py::int_(end.writeErrorCount)},
                   {"texts", py::cast(end.writeErrors)},
                   {"summary", last_}});
        }
    }

    // The settings the next start sends, and the values the getters report.
    pydac::StreamSettings settings_;
    std::optional<Played> played_;              // none for the cosine
    std::vector<std::shared_ptr<Wave>> waves_;  // none for the cosine
    // The handles of changes scheduled before the start, in settings_.changes's order.
    std::vector<std::shared_ptr<ChangeHandle>> pendingHandles_;
    // Made with the Stream and shared with its Waves and WaveChanges, which may outlive it.
    std::shared_ptr<StreamOwner> owner_ = StreamOwner::Make();
    py::object last_ = py::none();  // the Summary of the last stop, or None
};

// ---- functions ----

std::vector<std::pair<std::int64_t, std::string>> Boards() {
    // The board list is read without the GIL; each name is then moved into a Python-side pair.
    std::vector<TBoardEntry> entries;
    {
        py::gil_scoped_release release;
        entries = session::Boards();
    }
    std::vector<std::pair<std::int64_t, std::string>> boards;
    for (TBoardEntry& entry : entries) boards.emplace_back(entry.Index, std::move(entry.Name));
    return boards;
}

std::int32_t WriteWords(const Integer& count, const Integer& board, const Integer& amplitude,
                        const Integer& samples) {
    // The count as the tool reads its --write text, with its conversion error.
    const std::string text = Text(count.value);
    std::int32_t n = 0;
    try {
        // The int's text goes through the same parsing as a --write argument, so Python ints and
        // numpy ints get the same conversion error as the command line.
        n = platform::StrToInt(text);
    } catch (const platform::EConvertError& error) {
        // The conversion error becomes a ValueError with a full stop added.
        RaiseBuiltin(PyExc_ValueError, std::string(error.what()) + ".");
    }
    pydac::StreamSettings settings;
    settings.board = Board(board);
    settings.amplitude = Setting("amplitude", amplitude, settings::kAmplitude);
    // There is no rate argument and no clock is started, so the default rate is used.
    settings.rate = settings::kSampleRate.initial;
    settings.samples = Setting("samples", samples, settings::kWaveSamples);
    session::Written written;
    try {
        py::gil_scoped_release release;
        // A static call with no Stream involved; a refusal goes through RaiseRefusal as a start's
        // does.
        written = StreamOwner::WriteWords(n, settings);
    } catch (const session::Error& refused) {
        RaiseRefusal(refused);
    } catch (const pydac::WriteFailed& failed) {
        // A WriteError whose summary is None, since no stream produced a summary.
        Raise(
            errors.writeError, failed.what(),
            {{"count", py::int_(failed.count)}, {"texts", py::cast(failed.texts)}, {"summary", py::none()}});
    } catch (const std::length_error& error) {
        // The catch clauses are tried from the top, so WriteFailed is matched before the general
        // std::runtime_error handler below.
        RaiseBuiltin(PyExc_ValueError, std::string(error.what()) + ".");
    } catch (const std::runtime_error& error) {
        // The words could not be allocated; nothing was written.
        RaiseBuiltin(PyExc_MemoryError, std::string(error.what()) + ".");
    }
    // Words the FIFO had no room for: the write succeeded, the board dropped them.
    if (const std::string dropped = session::DroppedWordsText(settings.board, written); !dropped.empty())
        Warn(dropped);
    return written.words;
}

// The sample kinds an array can be played as, by its dtype.
std::optional<samples::TSampleKind> KindOf(const py::dtype& dtype) {
    // numpy's kind code and item size: 'i' with 2 bytes is int16, 'u' 2 is uint16, 'f' 4 is
    // float32, 'f' 8 is float64. Byte order plays no part here.
    const char kind = dtype.kind();
    const auto size = dtype.itemsize();
    if (kind == 'i' && size == 2) return samples::TSampleKind::Signed16;
    if (kind == 'u' && size == 2) return samples::TSampleKind::Unsigned16;
    if (kind == 'f' && size == 4) return samples::TSampleKind::Float32;
    if (kind == 'f' && size == 8) return samples::TSampleKind::Float64;
    return std::nullopt;
}

// Checks the dtype and shape, makes the array C-contiguous in native order, builds a Stream that
// holds it, and starts the Stream before returning it.
py::object Play(const py::object& samples, const Integer& frameRate, const Integer& board, bool loop) {
    const py::module_ numpy = py::module_::import("numpy");
    // asarray turns lists and other sequences into an array; an existing ndarray comes back as it
    // is.
    const py::object given = numpy.attr("asarray")(samples);
    const py::dtype dtype = given.attr("dtype");
    const auto kind = KindOf(dtype);
    if (!kind) {
        RaiseBuiltin(PyExc_TypeError, "samples: dtype " + Text(dtype) +
                                          " cannot be played; int16, uint16, float32 or float64 can");
    }
    const py::tuple shape = given.attr("shape");
    if (shape.size() != 1 && shape.size() != 2) {
        RaiseBuiltin(PyExc_ValueError, "samples: " + std::to_string(shape.size()) +
                                           " dimensions; frames, or frames x channels, are played");
    }
    const auto frames = shape[0].cast<std::int64_t>();
    // A 1-D array is one channel: shape (1000,) gives 1000 frames of one channel.
    const auto channels = shape.size() == 2 ? shape[1].cast<std::int64_t>() : 1;
    if (channels < 1 || channels > 4)
        RaiseBuiltin(PyExc_ValueError,
                     "samples: " + std::to_string(channels) + " channels; 1 to 4 are played");
    // An empty array is refused before the frame rate is checked.
    if (frames == 0) RaiseBuiltin(PyExc_ValueError, "samples: no frames to play");
    Stream::Played played;
    played.frameRate = Setting("frame_rate", frameRate, kFrameRate);
    const std::int64_t index = Board(board);
    // In place when it is C-contiguous in the machine's byte order; else one copy, here, before Go.
    const py::object native = numpy.attr("dtype")(dtype.attr("name"));
    // ascontiguousarray returns the same array when it is already C-contiguous and native, and a
    // copy otherwise. Either way data points into what played.array keeps.
    py::array contiguous = numpy.attr("ascontiguousarray")(given, native);
    played.data = contiguous.data();
    played.array = std::move(contiguous);
    played.kind = *kind;
    played.channels = static_cast<int>(channels);
    played.frames = frames;
    played.loop = loop;
    played.format = Text(native.attr("name"));
    // Ownership passes to a Python object before Start, so a start that raises leaves an object
    // for Python to collect. The raw reference stays valid because that object now owns the
    // Stream.
    auto stream = std::make_unique<Stream>(index, std::move(played));
    Stream& started = *stream;
    py::object object = py::cast(stream.release(), py::return_value_policy::take_ownership);
    started.Start();
    return object;
}

// Starts the Streams together: each set up and primed, then their clocks started one right after another.
void StartTogether(const std::vector<Stream*>& streams) {
    if (streams.empty()) return;
    std::vector<StreamOwner*> owners;
    std::vector<pydac::StreamSettings> settings;
    std::vector<std::optional<pydac::PlaySettings>> plays;
    for (Stream* stream : streams) {
        // A None in the list arrives as a null pointer and is refused.
        if (stream == nullptr) throw py::type_error("streams: each must be a dacstream.Stream");
        owners.push_back(&stream->owner());
        settings.push_back(stream->settings());
        // All the PlayToStart calls come before anything starts, so an array that was already
        // played refuses the whole set.
        plays.push_back(stream->PlayToStart());
    }
    try {
        py::gil_scoped_release release;
        // The settings and sources are gathered with the GIL held; the joint start runs without
        // it.
        StreamOwner::StartTogether(owners, settings, std::move(plays));
    } catch (const session::Error& refused) {
        RaiseRefusal(refused);
    }
    // Each Stream clears its last summary and warns about its rate, as a single start does.
    for (Stream* stream : streams) stream->MarkStarted();
}

// ---- OutputStream ----

// How long a blocked write keeps the GIL released before it looks for a signal (Ctrl+C).
constexpr std::chrono::milliseconds kWriteSlice{20};

// The text must match exactly, so "Stop" is refused.
TUnderrunPolicy UnderrunPolicy(const std::string& text) {
    if (text == "continue") return TUnderrunPolicy::Continue;
    if (text == "stop") return TUnderrunPolicy::Stop;
    if (text == "hold") return TUnderrunPolicy::Hold;
    if (text == "idle") return TUnderrunPolicy::Idle;
    throw py::value_error("on_underrun: '" + text + "'; continue, stop, hold or idle");
}

// idle=: None (mid-scale), one code for every channel, or one per channel from 0.
TRestCodes IdleCodes(const py::object& idle) {
    // Starts at mid-scale on every channel. A single int fills all four; a sequence sets channels
    // from 0 up, so [0, 65535] gives codes 0 and 65535 on channels 0 and 1 and mid-scale on 2 and
    // 3.
    TRestCodes codes = kMidScaleRest;
    if (idle.is_none()) return codes;
    const auto code = [](const py::handle& value) {
        // py::int_ of the value calls int() on it, so each item of a sequence goes through
        // Python's int conversion before the range check.
        const long long n = py::int_(py::reinterpret_borrow<py::object>(value)).cast<long long>();
        if (n < 0 || n > 65535) throw py::value_error("idle: codes are 0 to 65535, not " + std::to_string(n));
        return static_cast<std::uint16_t>(n);
    };
    if (PyIndex_Check(idle.ptr()) != 0) {
        codes.fill(code(idle));
        return codes;
    }
    // Anything else is turned into a list, so any iterable works; for an object that is not
    // iterable, list() raises TypeError.
    const py::list given = py::list(idle);
    if (given.empty() || given.size() > 4) throw py::value_error("idle: 1 to 4 codes, one per channel");
    for (std::size_t i = 0; i < given.size(); ++i) codes[i] = code(given[i]);
    return codes;
}

// A stream fed from Python as it computes: blocks written (write), segments queued (queue, replace), or
// blocks a callback returns. Its player is its own; the stream runs on the session layer.
class OutputStream {
  public:
    // Checks every argument. With a callback, it builds the player in segment mode at once and
    // queues a callback source on it; otherwise the first write or queue chooses the player's
    // mode.
    OutputStream(const Integer& frameRate, int channels, const py::object& dtype, const Integer& board,
                 std::optional<double> bufferSeconds, const std::string& onUnderrun, const py::object& idle,
                 const std::string& end, std::optional<double> warnMargin, py::object callback,
                 py::object warnCallback) {
        if (channels < 1 || channels > 4) throw py::value_error("channels: 1 to 4");
        frameRate_ = Setting("frame_rate", frameRate, kFrameRate);
        channels_ = channels;
        dtype_ = py::module_::import("numpy").attr("dtype")(dtype);
        const auto kind = KindOf(dtype_);
        if (!kind)
            RaiseBuiltin(PyExc_TypeError, "dtype " + Text(dtype_) + ": int16, uint16, float32 or float64");
        kind_ = *kind;
        board_ = Board(board);
        options_.OnUnderrun = UnderrunPolicy(onUnderrun);
        options_.IdleCodes = IdleCodes(idle);
        if (bufferSeconds) {
            if (!(*bufferSeconds > 0)) throw py::value_error("buffer_seconds: a number of seconds above 0");
            // buffer_seconds times the frame rate, truncated: 0.5 s at 48000 Hz gives a ring of
            // 24000 frames.
            options_.RingFrames = static_cast<std::size_t>(*bufferSeconds * frameRate_);
        }
        if (end != "rest" && end != "hold") throw py::value_error("end: 'rest' or 'hold', not '" + end + "'");
        // The end behaviour shares the idle codes, so end="rest" goes to the same codes that
        // on_underrun="idle" outputs.
        rest_ = {end == "hold" ? TOutputEnd::Hold : TOutputEnd::Rest, options_.IdleCodes};
        if (warnMargin) {
            if (!(*warnMargin > 0)) throw py::value_error("warn_margin: milliseconds above 0");
            // Milliseconds to microseconds, truncated: 2.5 gives 2500 us.
            warnMargin_ = std::chrono::microseconds(static_cast<std::int64_t>(*warnMargin * 1000));
        }
        warnCallback_ = std::move(warnCallback);
        if (!callback.is_none()) {
            callback_ = std::move(callback);
            MakePlayer(TSamplePlayer::TFeed::Segments);
            // The callback source pulls its blocks through Fill, which captures this. The source
            // lives in fill_ and the player in player_, both members of this object.
            fill_ = std::make_unique<TCallbackSource>(
                kind_, channels_,
                [this](void* samples, std::size_t frames) { return Fill(samples, frames); });
            // Queued with a repeat of 1, so the callback is read through once, until it ends the
            // input.
            player_->Queue(*fill_, 1);
        }
    }

    // Garbage collection stops a running stream as stop() does; the warning's thread ends first.
    ~OutputStream() {
        // The warning thread is joined first because it calls into owner_ and into Python. The GIL
        // is released so that the thread can take it and finish.
        py::gil_scoped_release release;
        StopWarnings();
        // The StreamEnd is dropped; nothing is raised from a destructor.
        if (owner_->Runs()) owner_->Stop();
    }
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    std::uint64_t Write(const py::object& block) {
        if (!callback_.is_none())
            RaiseBuiltin(PyExc_RuntimeError, "this OutputStream takes its blocks from its callback");
        // The first write fixes the feed to blocks; a write after queue() raises instead.
        MakePlayer(TSamplePlayer::TFeed::Blocks);
        if (closed_) RaiseBuiltin(PyExc_RuntimeError, "the OutputStream is closed");
        // Frames gives a C-contiguous array in the stream's dtype, converting once if needed. This
        // local keeps it alive through the copy loop.
        const py::array array = Frames(block, "block");
        const auto* data = static_cast<const unsigned char*>(array.data());
        const auto frames = static_cast<std::size_t>(array.shape(0));
        const std::size_t frameBytes = static_cast<std::size_t>(channels_) * array.itemsize();
        std::size_t done = 0;
        std::uint64_t underruns = 0;
        while (done < frames) {
            TSamplePlayer::TWrite write;
            {
                py::gil_scoped_release release;
                // Each call to the player waits at most kWriteSlice for room in the ring, then
                // returns what it took, so signals are checked every slice.
                const auto until = std::chrono::steady_clock::now() + kWriteSlice;
                write = player_->Write(data + done * frameBytes, kind_, frames - done,
                                       [until] { return std::chrono::steady_clock::now() >= until; });
            }
            done += write.Frames;
            underruns += write.UnderrunsSinceLast;
            // NeedsStart means the ring filled before a start. The stream starts itself and the
            // loop writes the rest.
            if (write.Status == TSamplePlayer::TWrite::TStatus::NeedsStart) Start();
            // Any other status loops back to write the frames that remain.
            if (write.Status != TSamplePlayer::TWrite::TStatus::Stopped) continue;
            // When the player reports Stopped, a pending signal is handled first.
            if (PyErr_CheckSignals() != 0) {
                py::error_already_set interrupt;
                Stop(false);
                throw interrupt;
            }
            // Stopped from elsewhere, or ended by itself (the stop policy): what ended it is raised.
            if (started_ && (!owner_->Runs() || owner_->Live()->Ended)) {
                Stop(true);
                RaiseBuiltin(PyExc_RuntimeError, "the stream has ended: " + std::to_string(frames - done) +
                                                     " frames of the block were not written");
            }
        }
        // Added to the total only after the whole block is in; the return value is this call's
        // count.
        underrunTotal_ += underruns;
        return underruns;
    }

    std::size_t WriteAvailable() {
        // 0 before any write, queue, callback or start has made a player.
        if (player_ == nullptr) return 0;
        py::gil_scoped_release release;
        return player_->WriteAvailable();
    }

    std::uint64_t Queue(const py::object& samples, std::optional<std::uint64_t> repeat, bool replace) {
        if (!callback_.is_none())
            RaiseBuiltin(PyExc_RuntimeError, "this OutputStream takes its blocks from its callback");
        MakePlayer(TSamplePlayer::TFeed::Segments);
        if (closed_) RaiseBuiltin(PyExc_RuntimeError, "the OutputStream is closed");
        // A repeat of 0 is refused; None plays for ever.
        if (repeat && *repeat == 0) throw py::value_error("repeat: 1 or more, or None for ever");
        py::array array = Frames(samples, "samples");
        // The source reads the array's buffer in place. Both are kept in segments_ only after the
        // player has accepted them.
        auto source = std::make_unique<TSpanSource>(array.data(), kind_, channels_,
                                                    static_cast<std::size_t>(array.shape(0)));
        TSegmentQueue::TId id = 0;
        try {
            py::gil_scoped_release release;
            // replace cuts the playing segment at the end of its current repetition; queue
            // appends.
            id = replace ? player_->Replace(*source, repeat) : player_->Queue(*source, repeat);
        } catch (const std::exception& error) {
            // Any C++ error from the player becomes RuntimeError. The array and source are then
            // freed, since they were never stored.
            RaiseBuiltin(PyExc_RuntimeError, error.what());
        }
        // Alive until the stream has stopped: the player reads them in place.
        segments_.push_back({std::move(array), std::move(source)});
        // The segment's number, as switches reports it.
        return id;
    }

    // A second call returns at once. Without a player it builds one in blocks mode, so start()
    // before any write plays from an empty ring.
    void Start() {
        if (started_) return;
        if (player_ == nullptr) MakePlayer(TSamplePlayer::TFeed::Blocks);
        pydac::StreamSettings settings;
        settings.board = board_;
        // The session gets the player's raw pointer, so player_ must stay alive while the stream
        // runs.
        pydac::PlayerSettings player{player_.get(), frameRate_, Text(dtype_.attr("name")), rest_,
                                     warnMargin_};
        try {
            py::gil_scoped_release release;
            owner_->StartPlayer(settings, player);
        } catch (const session::Error& refused) {
            RaiseRefusal(refused);
        }
        // started_ is set only after the session accepts the start; the warning thread starts
        // after that.
        started_ = true;
        StartWarnings();
    }

    // Ends the input, drains to the last frame and stops; the Summary.
    py::object Close() {
        // The first close ends the player's input so that it drains; the GIL is released for that
        // call.
        if (!closed_ && player_ != nullptr) {
            closed_ = true;
            py::gil_scoped_release release;
            player_->CloseInput();
        }
        // Marked closed even when no player exists, so later writes and queues are refused.
        closed_ = true;
        // A player that was fed but never started is started now, so its frames still play before
        // the stop.
        if (!started_) {
            // With no player nothing was ever fed: None, and no stream.
            if (player_ == nullptr) return py::none();
            Start();
        }
        // Waits with no timeout for the drain to end the stream, then returns the Summary or
        // raises.
        return Wait(std::nullopt);
    }

    py::object Wait(std::optional<double> timeout) {
        if (!started_) RaiseBuiltin(PyExc_RuntimeError, "the stream has not been started");
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> deadline;
        if (timeout)
            deadline = Clock::now() +
                       std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*timeout));
        for (;;) {
            // A stream that no longer runs goes through Stop(true), which returns the last summary
            // or raises what ended it.
            if (!owner_->Runs()) return Stop(true);
            bool ended = false;
            {
                py::gil_scoped_release release;
                ended = owner_->AwaitEnd(kWaitSlice);
            }
            if (ended) return Stop(true);
            if (PyErr_CheckSignals() != 0) {
                py::error_already_set interrupt;
                Stop(false);
                throw interrupt;
            }
            if (deadline && Clock::now() >= *deadline) return py::none();
        }
    }

    // StopWarnings runs inside the released block. The warning thread may need the GIL to finish
    // its callback, so joining it with the GIL held could wait for ever.
    py::object Stop(bool raise) {
        std::optional<pydac::StreamEnd> end;
        {
            py::gil_scoped_release release;
            end = owner_->Stop();
            StopWarnings();
        }
        if (!end) return last_;
        // switches_ is refreshed together with the summary, so switches reads the final list after
        // a stop.
        if (end->stoppedNow || last_.is_none()) {
            last_ = MakeSummary(end->json);
            switches_ = SwitchList();
        }
        if (raise && end->stoppedNow) RaiseEnd(*end);
        return last_;
    }

    // The live list while the stream runs; afterwards, the list captured at the stop.
    py::list Switches() {
        if (owner_->Runs()) switches_ = SwitchList();
        return switches_;
    }
    bool Running() const { return owner_->Runs(); }
    std::uint64_t Underruns() const { return underrunTotal_; }
    // Live margin warnings while running, else the last summary's warnings field, and 0 before any
    // stop.
    std::uint64_t Warnings() {
        if (auto live = owner_->Live()) return live->Margin.Warnings;
        return last_.is_none() ? 0 : last_.cast<const Summary&>().data["warnings"].cast<std::uint64_t>();
    }
    py::object LastSummary() const { return last_; }
    int channels() const { return channels_; }
    std::uint32_t frameRate() const { return frameRate_; }

  private:
    // Creates the player on first use in the given feed mode. A later call in the other mode
    // raises, for example write() after queue().
    void MakePlayer(TSamplePlayer::TFeed feed) {
        if (player_ == nullptr) {
            // options_ is read only here, so the ring size, underrun policy and idle codes are
            // fixed from then on.
            player_ = std::make_unique<TSamplePlayer>(channels_, feed, options_);
            feed_ = feed;
        } else if (feed_ != feed) {
            RaiseBuiltin(PyExc_RuntimeError,
                         feed == TSamplePlayer::TFeed::Blocks
                             ? "this OutputStream plays queued segments: write() is for one fed by blocks"
                             : "this OutputStream is fed by write(): queue() and replace() are for segments");
        }
    }

    // frames x channels of the stream's dtype, C-contiguous (converted once if it is not).
    py::array Frames(const py::object& samples, const char* name) const {
        const py::module_ numpy = py::module_::import("numpy");
        py::object given = numpy.attr("asarray")(samples);
        const auto kind = KindOf(given.attr("dtype"));
        if (!kind)
            RaiseBuiltin(PyExc_TypeError, std::string(name) + ": dtype " + Text(given.attr("dtype")) +
                                              "; int16, uint16, float32 or float64");
        const py::tuple shape = given.attr("shape");
        // A 1-D array is reshaped to one column only for a single-channel stream. For two channels
        // a 1-D array stays 1-D and is refused below.
        if (shape.size() == 1 && channels_ == 1) given = given.attr("reshape")(-1, 1);
        const py::tuple shaped = given.attr("shape");
        // Shape (n, channels_) is required: (1000, 2) passes a 2-channel stream, (1000, 3) does
        // not.
        if (shaped.size() != 2 || shaped[1].cast<int>() != channels_)
            RaiseBuiltin(PyExc_ValueError, std::string(name) + ": shape " + Text(shape) + "; frames x " +
                                               std::to_string(channels_) + " are played");
        // With dtype_ as its target, ascontiguousarray also casts, so a float64 block for an int16
        // stream is converted by numpy's casting.
        return numpy.attr("ascontiguousarray")(given, dtype_);
    }

    // The reader thread: the callback's next block, with the GIL. Its exception ends the input.
    TSampleSource::TRead Fill(void* samples, std::size_t frames) {
        // Runs on the player's reader thread, which holds no GIL, so it takes the GIL for the
        // callback.
        py::gil_scoped_acquire acquire;
        try {
            py::object block = callback_(frames);
            // None ends the input: 0 frames, and the end.
            if (block.is_none()) return {0, true};
            py::array array = Frames(block, "the callback's block");
            // A block longer than asked is cut to frames; a shorter one is taken as it is, and an
            // empty one ends the input.
            const auto n = std::min(frames, static_cast<std::size_t>(array.shape(0)));
            std::memcpy(samples, array.data(), n * static_cast<std::size_t>(channels_) * array.itemsize());
            return {n, n == 0};
        } catch (py::error_already_set& error) {
            // The Python exception object is kept so that RaiseEnd can raise it after the stop.
            // The C++ exception is what reaches the player.
            callbackError_ = py::reinterpret_borrow<py::object>(error.value());
            throw std::runtime_error("the callback raised " + std::string(error.what()));
        }
    }

    py::list SwitchList() {
        std::vector<summary::Switch> switches;
        {
            py::gil_scoped_release release;
            switches = owner_->Switches();
        }
        py::list list;
        // Each switch becomes a (segment, frame) tuple, oldest first as the owner lists them.
        for (const summary::Switch& at : switches) list.append(py::make_tuple(at.segment, at.frame));
        return list;
    }

    // The callback's own exception comes first and is raised once, with its own type. After it
    // come an underrun stop, a worker exception, a failed wait and failed writes, in that order.
    void RaiseEnd(const pydac::StreamEnd& end) {
        if (!callbackError_.is_none()) {
            py::object error = callbackError_;
            callbackError_ = py::none();
            // The stored instance is raised with its own type, so the caller sees, for example,
            // the ZeroDivisionError that the callback raised.
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
            throw py::error_already_set();
        }
        const auto& ended = end.report.Ended;
        if (ended && ended->How == TStreamEnd::InputUnderrun) {
            py::object frame = py::none();
            // frame stays None when the report gives no underrun position.
            if (end.report.Playback && end.report.Playback->UnderrunStop)
                frame = py::int_(end.report.Playback->UnderrunStop->Frame);
            Raise(errors.streamError, summary::UnderrunStopText(end.report),
                  {{"code", py::int_(ended->Result)}, {"frame", frame}, {"summary", last_}});
        }
        if (ended && ended->How == TStreamEnd::Exception)
            Raise(errors.streamError, summary::WorkerExceptionText(ended->Exception),
                  {{"code", py::none()}, {"summary", last_}});
        if (ended && ended->How == TStreamEnd::FailedWait)
            Raise(errors.streamError, summary::FailedWaitText(ended->Result),
                  {{"code", py::int_(ended->Result)}, {"summary", last_}});
        if (end.writeErrorCount > 0)
            Raise(errors.writeError, summary::WriteFailuresText(end.writeErrorCount),
                  {{"count", py::int_(end.writeErrorCount)},
                   {"texts", py::cast(end.writeErrors)},
                   {"summary", last_}});
    }

    // The warning's callback, on a thread of the module, at most once a second.
    void StartWarnings() {
        // No thread is started without both a callback and a margin.
        if (warnCallback_.is_none() || warnMargin_.count() == 0) return;
        warnStop_ = false;
        // The thread holds warnLock_ except while it calls Python, so StopWarnings can set
        // warnStop_ and notify it between waits.
        warner_ = platform::StartNamedThread("dacstream-warn", [this] {
            std::unique_lock lock(warnLock_);
            // Once a second, and once more when told to stop: the warnings of the last second are told
            // too, however short the stream.
            for (bool stopping = false; !stopping;) {
                // wait_for returns true once warnStop_ is set, whether woken or timed out. The
                // loop body still runs that last time to deliver the final warning.
                stopping = warnCv_.wait_for(lock, std::chrono::seconds(1), [this] { return warnStop_; });
                const auto warning = owner_->TakeWarning();
                // With no warning since the last take, no call is made.
                if (!warning) continue;
                // The lock is released before the GIL is taken, so this thread never holds
                // warnLock_ while waiting for the GIL.
                lock.unlock();
                {
                    py::gil_scoped_acquire acquire;
                    try {
                        // The lowest margin is handed over in milliseconds, dividing the
                        // microseconds by 1000, or None when there is none.
                        py::object lowest = warning->LowestMicroseconds
                                                ? py::object(py::float_(*warning->LowestMicroseconds / 1000))
                                                : py::object(py::none());
                        warnCallback_(lowest, warning->Total);
                    } catch (py::error_already_set& error) {
                        // An exception from the callback is reported as unraisable, and the thread
                        // goes on.
                        error.discard_as_unraisable("dacstream.OutputStream warn_callback");
                    }
                }
                lock.lock();
            }
        });
    }
    // Without the GIL.
    void StopWarnings() {
        // Nothing to do when no thread runs. After the join the thread is no longer joinable, so a
        // second call returns at once.
        if (!warner_.joinable()) return;
        {
            std::lock_guard lock(warnLock_);
            warnStop_ = true;
        }
        warnCv_.notify_one();
        warner_.join();
    }

    // A queued segment: array keeps alive the buffer that source reads in place.
    struct Segment {
        py::array array;
        std::unique_ptr<TSpanSource> source;
    };
    std::uint32_t frameRate_ = 0;
    int channels_ = 0;
    py::dtype dtype_;
    samples::TSampleKind kind_ = samples::TSampleKind::Signed16;
    std::int64_t board_ = 0;
    TPlayerOptions options_;
    // What the outputs do after the last frame: keep the last word, or rest at the idle codes.
    TOutputRest rest_;
    // Zero means no margin warnings and no warning thread.
    std::chrono::microseconds warnMargin_{0};
    py::object callback_ = py::none();
    py::object callbackError_ = py::none();
    py::object warnCallback_ = py::none();
    // The callback's source, queued on the player once; null without a callback.
    std::unique_ptr<TCallbackSource> fill_;
    // Every queued segment is kept until the OutputStream goes, since the player may read any of
    // them.
    std::vector<Segment> segments_;
    // Meaningful only once player_ exists.
    TSamplePlayer::TFeed feed_ = TSamplePlayer::TFeed::Blocks;
    bool started_ = false;
    bool closed_ = false;
    // The sum of the underruns that write() has returned.
    std::uint64_t underrunTotal_ = 0;
    py::list switches_;
    py::object last_ = py::none();
    std::thread warner_;
    std::mutex warnLock_;
    std::condition_variable warnCv_;
    bool warnStop_ = false;
    // Declared last, destroyed first: the stream stops before the player and the sources go.
    std::unique_ptr<TSamplePlayer> player_;
    // Members are destroyed in reverse order of declaration, so owner_ goes before player_, the
    // callback source and the segments.
    std::shared_ptr<StreamOwner> owner_ = StreamOwner::Make();
};

// ---- bindings, one function a class ----

// The module's exception types.
void BindErrors(py::module_& m) {
    // Each type gets a qualified name, so its repr reads dacstream.Name.
    const auto exception = [&m](const char* name, const char* doc, py::handle base) {
        const std::string qualified = std::string("dacstream.") + name;
        // PyErr_NewExceptionWithDoc returns a new reference that is never released, so the handle
        // kept in errors stays valid for the life of the process.
        PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base.ptr(), nullptr);
        if (type == nullptr) throw py::error_already_set();
        m.add_object(name, py::handle(type));  // add_object takes its own reference; ours is kept forever
        return py::handle(type);
    };
    // The base is created first; the three others derive from Error, so one except clause catches
    // them all.
    errors.base = exception("Error", "Base of the errors that dacstream raises itself.", PyExc_Exception);
    errors.boardNotFound = exception(
        "BoardNotFound",
        "The board is not in the driver's list; the text says which boards there are, as dacstream-cli does.",
        errors.base);
    errors.writeError = exception("WriteError",
                                  "FIFO writes failed. Attributes: count (failed writes), texts (the first "
                                  "texts, as the window's status bar shows them), summary (the stream's "
                                  "Summary, or None for write_words).",
                                  errors.base);
    errors.streamError = exception("StreamError",
                                   "The streaming thread ended by itself: the interrupt wait failed "
                                   "(code: its error code) or an exception ended it (code: None). The stream "
                                   "has been stopped; summary holds its Summary.",
                                   errors.base);
}

void BindSummary(py::module_& m) {
    py::class_<Summary> summaryClass(m, "Summary",
                                     R"(What a stream did, as dacstream-cli's JSON summary tells it.

Each key of the JSON object is an attribute (words_written, rate_hz, dry_wakeups,
write_errors, worker_result ...); as_dict() gives the object itself.)");
    // as_dict parses the stored text again, so each call gives a new dict.
    summaryClass.def(
        "as_dict", [](const Summary& s) { return Loads(s.json); },
        "The summary as a dict: exactly dacstream-cli's JSON object, keys in its order.");
    summaryClass.def("__repr__", [](const Summary& s) { return "dacstream.Summary(" + s.json + ")"; });
    // One attribute per key, so that a key the summary gains is an attribute at once.
    for (const std::string& key : SummaryKeys()) {
        // Each key is captured by value in its getter. A summary without the key, such as
        // "changes" outside generator streams, reads None.
        summaryClass.def_property_readonly(
            key.c_str(),
            [key](const Summary& s) {
                return s.data.contains(key) ? py::object(s.data[key.c_str()]) : py::object(py::none());
            },
            ("The JSON summary's \"" + key + "\".").c_str());
    }
}

void BindWave(py::module_& m) {
    py::class_<Wave, std::shared_ptr<Wave>> wave(m, "Wave",
                                                 R"(One generated channel: a function and its settings.

Wave(function, frequency=1000, amplitude=16384, offset=0, phase=0, duty=0.5,
symmetry=None, seed=0, sweep=None, burst=None, data=None, channel=None):
function is sine, square, triangle, ramp, pulse, dc, noise or arbitrary;
frequency in Hz (0 up to half the frame rate, checked at start()); amplitude the
peak in codes (0 to 32768); offset in codes from mid-scale (-32768 to 32767);
phase in degrees; duty (square, pulse) and symmetry (triangle, ramp) 0 to 1;
seed for noise; sweep=(to_hz, seconds) or (to_hz, seconds, "log"); burst=(cycles,
period_s); data an int16 numpy array, one period of the arbitrary function (read
once, here); channel the board channel (default: its place in the Stream's
waves). While its Stream runs, setting function, frequency, amplitude, offset,
phase, duty or symmetry changes the next frame not yet written; set() changes
several on one frame.)");
    // The defaults are doubles to match MakeWave's parameters; None maps to its empty optionals.
    wave.def(py::init(&MakeWave), py::arg("function"), py::arg("frequency") = 1000.0,
             py::arg("amplitude") = 16384.0, py::arg("offset") = 0.0, py::arg("phase") = 0.0,
             py::arg("duty") = 0.5, py::arg("symmetry") = py::none(), py::arg("seed") = 0,
             py::arg("sweep") = py::none(), py::arg("burst") = py::none(), py::arg("data") = py::none(),
             py::arg("channel") = py::none());
    wave.def("set", &Wave::Set, "Changes the settings given as keywords, all on the same frame.");
    wave.def_property(
        "function", [](const Wave& w) { return std::string(generator::FunctionName(w.wave.function)); },
        [](Wave& w, const std::string& name) {
            py::kwargs settings;
            settings["function"] = name;
            w.Set(settings);
        },
        "The function's name.");
    // One helper binds each double setting: the getter reads the member through a
    // pointer-to-member, and the setter builds a change with only that optional field set.
    const auto number = [&wave](const char* name, double generator::TWave::*member,
                                std::optional<double> generator::TWaveChange::*field, const char* doc) {
        wave.def_property(
            name, [member](const Wave& w) { return w.wave.*member; },
            [field](Wave& w, double value) {
                generator::TWaveChange change;
                change.*field = value;
                w.Change(change);
            },
            doc);
    };
    number("frequency", &generator::TWave::frequency, &generator::TWaveChange::frequency, "Hz.");
    number("amplitude", &generator::TWave::amplitude, &generator::TWaveChange::amplitude, "Peak, in codes.");
    number("offset", &generator::TWave::offset, &generator::TWaveChange::offset, "Codes from mid-scale.");
    number("phase", &generator::TWave::phase, &generator::TWaveChange::phase, "Degrees.");
    number("duty", &generator::TWave::duty, &generator::TWaveChange::duty, "Square and pulse: 0 to 1.");
    wave.def_property(
        "symmetry", [](const Wave& w) { return generator::SymmetryOf(w.wave.function, w.wave.symmetry); },
        [](Wave& w, double value) { w.Change({.symmetry = value}); }, "Triangle and ramp: 0 to 1.");
    wave.def_property_readonly(
        "channel", [](const Wave& w) { return w.owner ? w.wave.channel : w.channel.value_or(-1); },
        "The board channel (-1 until it is given to a Stream without one).");
    wave.def_property_readonly(
        "seed", [](const Wave& w) { return w.wave.seed; }, "Noise's seed.");
    wave.def("__repr__", [](const Wave& w) {
        return "dacstream.Wave(\"" + std::string(generator::FunctionName(w.wave.function)) +
               "\", frequency=" + generator::NumberText(w.wave.frequency) +
               ", amplitude=" + generator::NumberText(w.wave.amplitude) + ")";
    });

    py::class_<ChangeHandle, std::shared_ptr<ChangeHandle>> handle(
        m, "WaveChange", "A change given by Stream.schedule(): its figures fill in once it has applied.");
    // Each figure's getter fetches the report afresh and gives None until there is one.
    const auto field = [&handle](const char* name, auto get, const char* doc) {
        handle.def_property_readonly(
            name,
            [get](const ChangeHandle& h) -> py::object {
                const auto report = h.Report();
                return report ? get(*report) : py::object(py::none());
            },
            doc);
    };
    // The channel is known at once, unlike the figures below.
    handle.def_property_readonly("channel", [](const ChangeHandle& h) { return h.channel; });
    field(
        "applied_frame",
        [](const generator::TChangeReport& r) { return py::object(py::int_(r.appliedFrame)); },
        "The first frame it applied to (None until it has).");
    field(
        "late_frames", [](const generator::TChangeReport& r) { return py::object(py::int_(r.lateFrames)); },
        "Frames after the one asked for: it came too late for it (None until it has applied).");
    field(
        "requested_frame",
        [](const generator::TChangeReport& r) {
            return r.requestedFrame ? py::object(py::int_(*r.requestedFrame)) : py::object(py::none());
        },
        "The frame its time or frame named (None until it has applied).");
    field(
        "out_after_ms",
        [](const generator::TChangeReport& r) { return py::object(py::float_(r.outAfterMs)); },
        "When the board put its first sample out, in ms after it was asked for.");
    field(
        "asked_at_s", [](const generator::TChangeReport& r) { return py::object(py::float_(r.askedAtS)); },
        "When it was asked for, in seconds since the clock started (negative: before).");
}

void BindStream(py::module_& m) {
    py::class_<Stream>(m, "Stream",
                       R"(One stream of the four-channel cosine, as the window's Go and Stop run it.

Stream(board=0, amplitude=16384, rate=10000, samples=256) only keeps the
settings; start() starts the stream (or enter a with block, which starts it if
it is not running and stops it on leaving). amplitude is the swing around code
32768 (1 to 32767), rate the FIFO words per second of all channels together
(1 up to the board's base clock, its fastest rate: checked by start() and, while
running, by the setter), samples the samples per period of channel 0 (2 to 258);
channel 1 runs at half its frequency, 2 at a third, 3 at a quarter. A setting
out of range raises ValueError; setting amplitude, rate or samples while the
stream runs changes the stream at once, as the window's sliders do.

dacstream.play() returns a Stream too, playing an array in place of the cosine.

Streams on different boards run at once. Starting one on a board that another
Stream streams to raises RuntimeError naming the board; starting one that runs
already raises RuntimeError.)")
        .def(py::init<const Integer&, const Integer&, const Integer&, const Integer&,
                      std::optional<std::vector<std::shared_ptr<Wave>>>>(),
             py::arg("board") = 0, py::arg("amplitude") = settings::kAmplitude.initial,
             py::arg("rate") = settings::kSampleRate.initial,
             py::arg("samples") = settings::kWaveSamples.initial, py::kw_only(),
             py::arg("waves") = py::none())
        .def_property_readonly(
            "waves", [](const Stream& s) { return s.waves(); },
            "The Waves it generates, in the order given (empty for the cosine and a played array).")
        .def("schedule", &Stream::Schedule, py::arg("at"), py::arg("channel"),
             R"(Changes a generated channel's settings at a chosen frame and returns a WaveChange.

at is a frame of the stream (an int, 0 the first) or a time since the clock
started (a float, in seconds, rounded to a frame). The settings are keywords:
function, frequency, amplitude, offset, phase, duty, symmetry; all of them land on
one frame. One given before the refill that writes its frame lands exactly there;
one given too late lands on the first frame not yet written, and late_frames says
by how much. Before start() it waits for the next start.)")
        .def(
            "start",
            [](Stream& s) -> Stream& {
                // start returns self with reference_internal, so calls can be chained on the same
                // object.
                s.Start();
                return s;
            },
            py::return_value_policy::reference_internal,
            R"(Starts the stream and returns the Stream.

Probes the FIFO, starts the streaming thread, which primes the FIFO and starts
the clock. Raises BoardNotFound for a board that is not in the list and
RuntimeError if another Stream streams to the board, or this one runs already.)")
        .def(
            "stop", [](Stream& s) { return s.Stop(true); },
            R"(Stops the stream by the stop sequence and returns its Summary.

The GIL is released while the FIFO drains (at most one second) and the clock
stops. If the streaming thread had ended by itself, raises StreamError; if FIFO
writes failed, WriteError; either way the stream is stopped and the exception's
summary attribute holds the Summary. On a stream that does not run, returns the
last Summary (None if it never ran).)")
        .def("wait", &Stream::Wait, py::arg("timeout") = py::none(),
             R"(Waits for the stream to end by itself, with the GIL released.

Returns None when timeout seconds pass first (None: no limit). Once the
streaming thread has ended by itself, runs the stop sequence and returns the
Summary, or raises StreamError when a failed interrupt wait (or an exception)
ended it. Ctrl+C (KeyboardInterrupt) and other signals that raise are taken
every few milliseconds: the stream is stopped first, then the exception goes on.
On a stream that does not run, returns its last Summary (RuntimeError if it
never started).)")
        .def(
            "__enter__",
            [](Stream& s) -> Stream& {
                // Entering a with block starts only a stream that is not running, so one already
                // started by play() is entered as it is.
                if (!s.Running()) s.Start();
                return s;
            },
            py::return_value_policy::reference_internal)
        .def(
            "__exit__",
            [](Stream& s, py::handle type, py::handle, py::handle) {
                // While another exception leaves the block, it goes on alone.
                s.Stop(type.is_none());
                // Returning false never swallows the block's exception.
                return false;
            },
            py::arg("exc_type"), py::arg("exc"), py::arg("traceback"))
        .def_property_readonly("board", &Stream::board, "The board's position in the list.")
        .def_property("amplitude", &Stream::amplitude, &Stream::SetAmplitude,
                      "Swing around code 32768, 1 to 32767; changes the next refill while running.")
        .def_property(
            "rate", &Stream::rate, &Stream::SetRate,
            "FIFO words per second, all channels together, 1 up to the board's base clock (ValueError "
            "above it, from start() or, while running, here); while running, the board's divisor is "
            "rewritten at once. A played array's: frame rate x channels.")
        .def_property("samples", &Stream::samples, &Stream::SetSamples,
                      "Samples per period of channel 0, 2 to 258; changes the next refill while running.")
        .def_property_readonly("running", &Stream::Running,
                               "True from start() until the stream is stopped (also after the streaming "
                               "thread has ended by itself, until wait() or stop()).")
        .def_property_readonly(
            "words_written",
            [](const Stream& s) {
                // Figure takes the worker's live word count while running, else the summary's
                // words_written.
                return s.Figure("words_written",
                                [](const TStreamReport& r) { return py::int_(r.Worker.OutCount); });
            },
            "Words the worker wrote to the FIFO, failed writes included: live while running, else the last "
            "summary's; None before the first start.")
        .def_property_readonly(
            "dry_wakeups",
            [](const Stream& s) {
                return s.Figure("dry_wakeups",
                                [](const TStreamReport& r) { return py::int_(r.Worker.DryWakeups); });
            },
            "Interrupt waits that woke to an empty FIFO (a lower bound on underruns): live while running, "
            "else "
            "the last summary's; None before the first start.")
        .def_property_readonly(
            "scheduling",
            [](const Stream& s) {
                return s.Figure("scheduling", [](const TStreamReport& r) {
                    // SchedulingText builds the text from the priority and the memory-lock result.
                    return py::str(platform::SchedulingText(r.Worker.Priority, r.Worker.MemoryLock));
                });
            },
            "The priority the worker got, as the window's tooltip tells it: live while running, else the "
            "last "
            "summary's; None before the first start.")
        .def_property_readonly(
            "margin_min_words",
            [](const Stream& s) {
                return s.Figure("margin_min_words", [](const TStreamReport& r) {
                    // None until the worker has measured a fill.
                    return r.Margin.MinWords ? py::object(py::int_(*r.Margin.MinWords))
                                             : py::object(py::none());
                });
            },
            "The lowest FIFO fill the worker found at a wake-up, in words (its margin before the FIFO would "
            "run dry): live while running, else the last summary's; None before the first wake-up.")
        .def_property_readonly(
            "measured_rate_hz",
            [](const Stream& s) {
                return s.Figure("measured_rate_hz", [](const TStreamReport& r) {
                    return r.Margin.MeasuredRateHz ? py::object(py::float_(*r.Margin.MeasuredRateHz))
                                                   : py::object(py::none());
                });
            },
            "The rate the board really clocks at, in words/s, from the words it consumed between wake-ups: "
            "live while running, else the last summary's; None before two wake-ups at one divisor.")
        .def_property_readonly("_source_address", &Stream::SourceAddress,
                               "The address of the memory the running stream's player reads (None for the "
                               "cosine): a played C-contiguous array's own data.")
        .def_property_readonly(
            "driver_library", [](const Stream&) { return DriverLibraryPath(); },
            "The path of the driver library libkorvex.so.1 that the loader bound: the virtual board's unless "
            "another came first.")
        .def("__repr__", [](const Stream& s) {
            // A played stream's repr reads like the play() call that made it, for example
            // dacstream.play(<48000 x 2 int16>, frame_rate=48000, board=0).
            if (const auto& played = s.played()) {
                return "dacstream.play(<" + std::to_string(played->frames) + " x " +
                       std::to_string(played->channels) + " " + played->format +
                       ">, frame_rate=" + std::to_string(played->frameRate) +
                       ", board=" + std::to_string(s.board()) + (played->loop ? ", loop=True" : "") +
                       (s.Running() ? ", running" : "") + ")";
            }
            return "dacstream.Stream(board=" + std::to_string(s.board()) +
                   ", amplitude=" + std::to_string(s.amplitude()) + ", rate=" + std::to_string(s.rate()) +
                   ", samples=" + std::to_string(s.samples()) + (s.Running() ? ", running" : "") + ")";
        });
}

void BindOutputStream(py::module_& m) {
    py::class_<OutputStream>(m, "OutputStream",
                             R"(A stream of frames that Python computes as it goes: written blocks, queued
segments, or blocks a callback returns.

OutputStream(frame_rate, channels, dtype="int16", board=0, buffer_seconds=None,
on_underrun="continue", idle=None, end="rest", warn_margin=None, callback=None,
warn_callback=None). Samples are frames x channels (1 to 4; channel k on the
board's channel k) mapped as play() maps them: int16 (code = sample + 32768),
uint16 (the codes), float32 or float64 (full scale at -1 and 1, clamped).

write(block) copies a block into the stream's ring and returns once it is in,
waiting with the GIL released while the ring is full; the stream starts once
the ring is full (or at start()). queue(array, repeat=1) and replace(array,
repeat=None) play segments back to back, read in place. With callback,
callback(frames) returns the next block (at most frames frames; None ends the
input), called on a thread of the module, never the streaming thread.

on_underrun says what the output does when the input runs short: "continue"
(count it), "stop" (end the stream: StreamError naming the frame), "hold"
(repeat the last frame) or "idle" (the idle codes: mid-scale unless idle= gives
one code, or one per channel). After the last frame each output goes to its idle
code (end="rest") or keeps its last word (end="hold"). warn_margin=MS counts
wake-ups that found less than MS milliseconds in the FIFO (warnings), and calls
warn_callback(lowest_ms, total) at most once a second on a thread of the module.

Leaving a with block, or close(), plays to the last frame and stops.)")
        .def(py::init<const Integer&, int, const py::object&, const Integer&, std::optional<double>,
                      const std::string&, const py::object&, const std::string&, std::optional<double>,
                      py::object, py::object>(),
             py::arg("frame_rate"), py::arg("channels"), py::arg("dtype") = "int16", py::arg("board") = 0,
             py::arg("buffer_seconds") = py::none(), py::arg("on_underrun") = "continue",
             py::arg("idle") = py::none(), py::arg("end") = "rest", py::arg("warn_margin") = py::none(),
             py::arg("callback") = py::none(), py::arg("warn_callback") = py::none())
        .def("write", &OutputStream::Write, py::arg("block"),
             R"(Copies the frames into the ring, waiting (GIL released) while it is full.

Returns the input underruns since the last write; underruns holds the running
total. Ctrl+C while it waits stops the stream, then raises KeyboardInterrupt. A
stream that ended meanwhile raises what ended it (StreamError for on_underrun
"stop"), else RuntimeError.)")
        .def_property_readonly("write_available", &OutputStream::WriteAvailable,
                               "Frames that write() takes now without waiting.")
        .def(
            "queue",
            [](OutputStream& s, const py::object& samples, std::optional<std::uint64_t> repeat) {
                // queue appends, with replace false and a repeat of 1 by default.
                return s.Queue(samples, repeat, false);
            },
            py::arg("samples"), py::arg("repeat") = 1,
            "Appends a segment played repeat times (None: for ever) after those queued, with no gap; "
            "returns its number. Read in place when C-contiguous in the stream's dtype.")
        .def(
            "replace",
            [](OutputStream& s, const py::object& samples, std::optional<std::uint64_t> repeat) {
                // replace passes replace true; its repeat defaults to None, for ever.
                return s.Queue(samples, repeat, true);
            },
            py::arg("samples"), py::arg("repeat") = py::none(),
            "Ends the segment playing at the end of its current repetition (dropping those waiting) and "
            "plays this one from there, with no gap; returns its number. switches tells the frame.")
        .def(
            "start",
            [](OutputStream& s) -> OutputStream& {
                s.Start();
                return s;
            },
            py::return_value_policy::reference_internal, "Starts the stream now with what the ring holds.")
        .def("close", &OutputStream::Close,
             "Ends the input, plays to the last frame, stops and returns the Summary; raises what ended the "
             "stream (the callback's exception, StreamError) after the stop.")
        .def("wait", &OutputStream::Wait, py::arg("timeout") = py::none(),
             "Waits (GIL released) for the stream to end by itself, as Stream.wait() does.")
        .def(
            "stop", [](OutputStream& s) { return s.Stop(true); },
            "Stops now, dropping what was not played, and returns the Summary.")
        .def(
            "__enter__", [](OutputStream& s) -> OutputStream& { return s; },
            py::return_value_policy::reference_internal)
        .def(
            "__exit__",
            [](OutputStream& s, py::handle type, py::handle, py::handle) {
                // A clean exit plays to the last frame; with an exception the stream stops at once
                // and its own problems are not raised.
                if (type.is_none()) {
                    s.Close();
                } else {
                    s.Stop(false);
                }
                return false;
            },
            py::arg("exc_type"), py::arg("exc"), py::arg("traceback"))
        .def_property_readonly("switches", &OutputStream::Switches,
                               "The segment switches so far: (segment number, output frame) pairs, oldest "
                               "first; frames count from the stream's first, filled frames included.")
        .def_property_readonly("underruns", &OutputStream::Underruns,
                               "Input underruns that write() reported, in all.")
        .def_property_readonly("warnings", &OutputStream::Warnings,
                               "Wake-ups that found less than warn_margin in the FIFO.")
        .def_property_readonly("running", &OutputStream::Running, "True from the start until the stop.")
        .def_property_readonly("summary", &OutputStream::LastSummary, "The last stop's Summary, or None.")
        .def_property_readonly("channels", &OutputStream::channels)
        .def_property_readonly("frame_rate", &OutputStream::frameRate);
}

// The module's functions.
void BindFunctions(py::module_& m) {
    m.def("boards", &Boards, R"(The boards as the window's device list shows them: a list of (index, name).

A name that cannot be read is the error text in its place.)");
    m.def("play", &Play, py::arg("samples"), py::arg("frame_rate"), py::arg("board") = 0,
          py::arg("loop") = false,
          R"(Plays a numpy array of frames on the board and returns the started Stream.

samples is frames x channels (1 to 4 channels; a 1-D array is one channel),
channel k on the board's channel k, as dacstream-cli --play plays a file:
int16 (code = sample + 32768), uint16 (the codes), float32 or float64 (full
scale at -1 and 1; samples beyond, or NaN, are clamped and counted in the
summary's source.clipped_samples). A C-contiguous array of one of these dtypes
in the machine's byte order is read in place, without a copy, and the Stream
keeps a reference to it until the stream has stopped: do not write to it
meanwhile. Any other layout (a strided view, a transposed array, another byte
order) is copied once, here, before the stream starts.

The board clocks frame_rate x channels words per second; a rate no divisor of
its base clock comes within 1 % of raises ValueError, naming the nearest frame
rates. With loop the array plays again from its first frame at each end, until
stop(); else wait() returns the Summary once the last frame is out (its ended
is "end of input"). Another dtype raises TypeError; another shape, no frames or
a frame_rate out of range ValueError; BoardNotFound and RuntimeError as for
Stream.start(). The amplitude, rate and samples of the returned Stream cannot be
set (RuntimeError): they are the cosine's.)");
    m.def("start_together", &StartTogether, py::arg("streams"),
          R"(Starts the Streams together, each on its own board, and returns None.

Every stream is checked first (BoardNotFound, ValueError and RuntimeError as for
Stream.start(); then nothing starts), then each is set up and its FIFO primed,
then their clocks are started one right after another, with no other driver call
between the divisor writes. Each Summary's clock_start_offset_us says when its
clock started after the first one's. Each stream stops on its own (stop(),
wait(), or leaving its with block).)");
    // n is positional; amplitude and samples are keyword-only.
    m.def("write_words", &WriteWords, py::arg("n"), py::arg("board") = 0, py::kw_only(),
          py::arg("amplitude") = settings::kAmplitude.initial,
          py::arg("samples") = settings::kWaveSamples.initial,
          R"(Appends n waveform words from phase 0 with one write, starting no clock.

As the debug panel's "Write x" and dacstream-cli's --write do. Returns the words
written (0 for n of 0 or less). Raises WriteError if the write failed,
BoardNotFound, ValueError for n beyond the bound of one write, MemoryError when
the words cannot be allocated, and RuntimeError while a stream runs. Words the
FIFO had no room for are dropped by the board: a RuntimeWarning says how many.)");
}

}  // namespace

PYBIND11_MODULE(dacstream, m) {
    m.doc() = R"(Drive a DAC board from Python, on the engine of dacstream and dacstream-cli.

The real-time part stays in C++: a worker thread primes the board's FIFO, starts
its sample clock and tops the FIFO up on every FIFO-almost-empty interrupt. It
never calls into Python and never waits for the interpreter's lock (the GIL), so
a busy interpreter cannot make the FIFO run dry; there are no callbacks. Calls
that block (Stream.stop, Stream.wait, write_words) release the GIL.

Several streams run at once, each on a board of its own; a second stream on a
board that is streaming already raises RuntimeError, and start_together() starts
several with their clocks together. A Stream may be used from any Python thread;
its calls are carried out one at a time.

A stream left running is stopped by the ordinary stop sequence (the FIFO drains
for up to one second, then the clock stops) when its Stream is garbage-collected
and, at the latest, at interpreter exit, by an atexit handler.

Boards are reached through the driver library libkorvex.so.1, as by the other
front ends: the virtual board that dacstream ships unless another one comes first
on LD_LIBRARY_PATH.

Errors: BoardNotFound (no such board), WriteError (FIFO writes failed),
StreamError (the streaming thread ended by itself), all dacstream.Error;
ValueError for a setting out of range; RuntimeError for a board that streams
already, or a Stream started twice.)";

    // The exception types are made first, since functions bound after them raise these types.
    BindErrors(m);
    BindSummary(m);
    BindWave(m);
    BindStream(m);
    BindOutputStream(m);
    BindFunctions(m);

    // At interpreter exit a stream still running is stopped as stop() does; destructors are not promised
    // then.
    py::module_::import("atexit").attr("register")(py::cpp_function(
        [] {
            // Stops without the GIL, as every stop here does, and reaches streams whose objects
            // are never collected.
            py::gil_scoped_release release;
            StreamOwner::StopAll();
        },
        py::name("_stop_at_exit"), py::doc("Stops the streams left running at interpreter exit.")));
}
