/*
 * Simulates the test set's side of the protocol: Command reads a command's two-character code and
 * answers with reply strings. Setup turns a set-up command into output volts, amps and angles,
 * plus a Run that counts time, disk flags, pulses, register units or a calibration. The count rate
 * comes from the power the outputs deliver to the configured meter, so a run's end time is its
 * start plus target over rate. Advance and NextEventTime let the caller report each end once and
 * wait for it. The reply builders encode counts, energies and RMS values as comma-separated
 * four-digit hex words, with all times in seconds on the caller's clock, passed in as now.
 */
#include "sim/TestSetDevice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace tarvex::sim {
namespace {

// Turns degrees into radians for the phase-angle cosines and sines.
constexpr double kDegrees = 3.14159265358979323846 / 180;

std::string Hex4(std::uint32_t word) {
    char text[8];
    // Only the low 16 bits are shown, as four upper-case hex digits: 0x12345 gives "2345".
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(word & 0xFFFF));
    return text;
}

// Two 16-bit words, least significant first.
std::string Words32(std::uint32_t value) {
    // Example: 0x00012345 gives "2345,0001".
    return Hex4(value) + "," + Hex4(value >> 16);
}

// Four 16-bit words, least significant first; negative values in two's complement.
std::string Words64(double value) {
    // The value is rounded to the nearest integer first; casting a negative result to unsigned
    // gives its two's complement, so -1 gives four "FFFF" words and 70000 gives
    // "1170,0001,0000,0000".
    const auto bits = static_cast<std::uint64_t>(std::llround(value));
    return Hex4(static_cast<std::uint32_t>(bits)) + "," +
           Hex4(static_cast<std::uint32_t>(bits >> 16)) + "," +
           Hex4(static_cast<std::uint32_t>(bits >> 32)) + "," +
           Hex4(static_cast<std::uint32_t>(bits >> 48));
}

// The command's code: the last two characters of its first field, upper case.
std::string CodeOf(std::string_view command) {
    // Example: "0021,..." gives "21" and "3f" gives "3F"; a first field shorter than two
    // characters is kept whole.
    auto first = command.substr(0, command.find(','));
    if (first.size() > 2) {
        first = first.substr(first.size() - 2);
    }
    std::string code(first);
    for (auto& c : code) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return code;
}

std::uint32_t Count(const std::vector<std::string>& tail, size_t low) {
    // Joins the hex fields at low and low+1 into one 32-bit count, low word first: "0010" and
    // "0002" give 0x00020010 = 131088. A field that is missing, or for which HexField gives
    // nothing, counts as 0.
    const auto lo = tail.size() > low ? HexField(tail[low]) : std::nullopt;
    const auto hi = tail.size() > low + 1 ? HexField(tail[low + 1]) : std::nullopt;
    return (lo.value_or(0) & 0xFFFF) | (hi.value_or(0) & 0xFFFF) << 16;
}

}  // namespace

TestSetDevice::TestSetDevice(DeviceTables tables, DeviceConfig config)
    : tables_(std::move(tables)), config_(config) {}

std::vector<std::string> TestSetDevice::Command(std::string_view command, double now) {
    const std::string code = CodeOf(command);
    if (code == "14") {
        char text[64];
        // The model's last two digits go into the fifth field, e.g. model 64 gives "6400".
        std::snprintf(text, sizeof text, "0014,0001,0012,0000,%02d00,0000", config_.model % 100);
        return {text};
    }
    // Code 17 stops any run and answers with two replies, its echo and the greeting.
    if (code == "17") {
        Stop();
        return {"0017", kGreeting};
    }
    if (code == "21" || code == "22" || code == "23") {
        const auto setup = ParseSetupCommand(command);
        if (!setup) {
            return {"003F,0001"};  // a command the test set cannot read
        }
        return Setup(*setup, now);
    }
    if (code == "28") {
        Stop();
        return {"0028"};
    }
    if (code == "31") {
        return {EnergyReply("0031", false, now)};
    }
    if (code == "32") {
        return {EnergyReply("0032", true, now)};
    }
    if (code == "33") {
        return {FlagsReply(now)};
    }
    if (code == "34") {
        return {RmsReply("0034", false)};
    }
    if (code == "35") {
        return {RmsReply("0035", true)};
    }
    if (code == "38") {
        return {"0038,0000"};
    }
    if (code == "39") {
        return {"0039,0000"};
    }
    if (code == "3F") {
        return {"003F,0000"};
    }
    // Any other code gets no reply at all.
    return {};
}

std::vector<std::string> TestSetDevice::Setup(const SetupCommand& setup, double now) {
    // Current counts are divided by the model's factor to give amps; a factor of 0 or less leaves
    // every phase at 0 A.
    const int factor = tables_.CurrentFactor(config_.model);
    // wasOn is taken before the outputs are replaced, for the warm-up check below.
    const bool wasOn = outputs_.on;
    outputs_ = Outputs{};
    outputs_.on = true;
    outputs_.form = setup.form;
    for (int p = 0; p < 3; ++p) {
        outputs_.volts[p] = setup.volts[p];
        outputs_.amps[p] = factor > 0 ? static_cast<double>(setup.currentCounts[p]) / factor : 0;
        outputs_.voltsAngle[p] = setup.voltsAngle[p];
        outputs_.ampsAngle[p] = setup.ampsAngle[p];
    }
    // A new set-up replaces whatever ran.
    run_ = Run{};
    run_.start = now;
    // The acknowledgement echoes the code, e.g. 21 gives "0021".
    const std::string ack = "00" + std::to_string(setup.code);
    switch (setup.code) {
        case 22:  // jog: the meter runs until the outputs are ended
            run_.counting = Counting::Forever;
            return {ack};
        case 23:  // slew: the outputs are brought to the set-up, which takes two seconds
            run_.counting = Counting::Time;
            // At TimeBase counts a second, the slew ends two seconds after it starts.
            run_.target = 2 * TimeBase();
            return {ack};
        default:
            break;
    }
    // The first tail field picks the kind of test, and atoi gives 0 for text that is not a number;
    // fields 2 and 3 form the target count.
    const int kind = setup.tail.empty() ? 0 : std::atoi(setup.tail[0].c_str());
    run_.target = Count(setup.tail, 2);
    const auto field = [&](size_t i) { return setup.tail.size() > i ? setup.tail[i] : ""; };
    // Calibration ends calSeconds after its start whatever the target, and its rate is the target
    // spread over that time.
    if (kind == 4 && outputs_.form >= 61 && outputs_.form <= 63) {
        // A calibration point of phase A, B or C: the reference standard is gated
        // for the calibration time; the count sent only scales the progress.
        run_.counting = Counting::Calibration;
        return {ack};
    }
    switch (kind) {
        case 3:  // warm-up, dwell, volts on, sampling, timed tests: time-base counts
            run_.counting = Counting::Time;
            // Counting starts as Time and is switched to Nothing for volts on, which has no end
            // time and so is never reported by Advance.
            if (field(1) == "0" && run_.target == 1) {
                // Volts on: the outputs stay on until an end command.
                run_.counting = Counting::Nothing;
                return {ack};
            }
            // The sampling tail: the outputs go off when the sample is taken.
            run_.sampling = field(1) == "6" && field(2) == "9780" && field(3) == "6";
            // The early END needs field 1 "0", at least one second of counts, outputs off before
            // this set-up and a model other than 64, 14 or 78. The run still counts its time, so
            // Advance later reports a second "0028" at its end.
            if (field(1) == "0" && run_.target >= TimeBase() && !wasOn && config_.model != 64 &&
                config_.model != 14 && config_.model != 78) {
                // A test set that samples its outputs echoes a warm-up begun with the
                // outputs off with an END at once, and ends it when its time is over.
                return {ack, "0028"};
            }
            break;
        case 2:  // pulse-initiator test
            run_.counting = Counting::Pulses;
            break;
        case 4:  // register test: the kilowatt-hours the register shows
            run_.counting = Counting::Register;
            break;
        default:  // disk, register and revolution-timed tests: flags of the disk
            run_.counting = Counting::Flags;
            break;
    }
    // With no meter installed, every test except a timed one is stopped at once and reported with
    // an END carrying "0002".
    if (config_.meter.notInstalled && run_.counting != Counting::Time) {
        Stop();
        return {ack, "0028,0002"};
    }
    return {ack};
}

void TestSetDevice::Stop() {
    outputs_.on = false;
    run_ = Run{};
}

std::string TestSetDevice::SwitchVoltsOff() {
    Stop();
    return "0038,0200";
}

std::string TestSetDevice::Barcode(std::string_view text) {
    std::string reply = "003A";
    // At most 19 characters are sent, each byte as one hex word: "AB" gives "003A,0041,0042".
    for (const char c : text.substr(0, 19)) {
        reply += "," + Hex4(static_cast<unsigned char>(c));
    }
    return reply;
}

std::string TestSetDevice::StartUpError() {
    return "001F,0001";
}

std::string TestSetDevice::TestError() {
    Stop();
    return "002F,0001";
}

std::string TestSetDevice::DistortionReport() {
    return "0039,0001";
}

// Falls back to 1 when the form is not in the tables; a value of 2 makes the range readings use
// the largest current of the three phases.
int TestSetDevice::ElementCode() const {
    const auto form = tables_.FormByNumber(outputs_.form);
    return form ? form->c : 1;
}

double TestSetDevice::Watts(int p) const {
    // The volts error scales the voltage the meter sees, and the cosine of the current-to-voltage
    // angle gives real power: 120 V and 2 A at 60 degrees apart give 120 W.
    const double volts = outputs_.volts[p] * (1 + config_.voltsErrorPercent / 100);
    return volts * outputs_.amps[p] *
           std::cos((outputs_.ampsAngle[p] - outputs_.voltsAngle[p]) * kDegrees);
}

double TestSetDevice::Vars(int p) const {
    const double volts = outputs_.volts[p] * (1 + config_.voltsErrorPercent / 100);
    // Same as Watts but with the sine, so a 90 degree difference gives all of volts times amps as
    // vars.
    return volts * outputs_.amps[p] *
           std::sin((outputs_.ampsAngle[p] - outputs_.voltsAngle[p]) * kDegrees);
}

double TestSetDevice::RevolutionsPerSecond() const {
    if (!outputs_.on) {
        return 0;
    }
    const auto& meter = config_.meter;
    double registered = 0;
    bool current = false;
    // Each phase's quantity is weighted by its registration percentage, and registers selects
    // watts, vars or volt-amperes (the hypotenuse of the two). Example: 3600 registered with Kh 1
    // gives 1 rev/s.
    for (int p = 0; p < 3; ++p) {
        current = current || outputs_.amps[p] != 0;
        double quantity = Watts(p);
        if (meter.registers == Registers::VarHours) {
            quantity = Vars(p);
        } else if (meter.registers == Registers::VaHours) {
            quantity = std::hypot(Watts(p), Vars(p));
        }
        registered += meter.registration[p] / 100 * quantity;
    }
    // With no current on any phase, the disk creeps only while some voltage is applied.
    if (!current) {
        const bool volts =
            outputs_.volts[0] != 0 || outputs_.volts[1] != 0 || outputs_.volts[2] != 0;
        return volts ? meter.creepRevsPerMinute / 60 : 0;
    }
    // The disk turns backwards with reversed power; the test set counts its flags all the same.
    return std::fabs(registered) / (Kh() * 3600);
}

double TestSetDevice::Kh() const {
    // A Kh set on the meter wins; otherwise the form's is used, and 1 when neither is positive.
    if (config_.meter.kh > 0) {
        return config_.meter.kh;
    }
    const auto form = tables_.FormByNumber(outputs_.form);
    return form && form->kh > 0 ? form->kh : 1;
}

double TestSetDevice::CountRate() const {
    // Counts per second for the current run: time-base counts, disk flags, pulses, register units
    // (rev/s times Kh over 1000, times flags a revolution) or the calibration target spread over
    // calSeconds.
    switch (run_.counting) {
        case Counting::Time:
            return TimeBase();
        case Counting::Flags:
        case Counting::Forever:
            return RevolutionsPerSecond() * config_.meter.flagsPerRev;
        case Counting::Pulses:
            return RevolutionsPerSecond() * config_.meter.pulsesPerRev;
        case Counting::Calibration:
            return run_.target / config_.calSeconds;
        case Counting::Register:
            return RevolutionsPerSecond() * Kh() / 1000 * config_.meter.flagsPerRev;
        case Counting::Nothing:
            break;
    }
    return 0;
}

double TestSetDevice::EndTime() const {
    // Nothing and Forever never end; a target of 0 ends as soon as it starts, and a zero rate
    // never ends. Example: Flags with target 10 at 1 rev/s and 2 flags a revolution ends 5 s after
    // the start.
    if (run_.counting == Counting::Nothing || run_.counting == Counting::Forever) {
        return std::numeric_limits<double>::infinity();
    }
    if (run_.counting == Counting::Calibration) {
        return run_.start + config_.calSeconds;
    }
    if (run_.target <= 0) {
        return run_.start;
    }
    const double rate = CountRate();
    return rate > 0 ? run_.start + run_.target / rate : std::numeric_limits<double>::infinity();
}

double TestSetDevice::Elapsed(double now) const {
    if (run_.counting == Counting::Nothing) {
        return 0;
    }
    // Elapsed time stops growing at the end time and is never negative.
    return std::max(0.0, std::min(now, EndTime()) - run_.start);
}

std::vector<std::string> TestSetDevice::Advance(double now) {
    // The end is reported once, since endReported keeps a later call from sending "0028" again; a
    // sampling run also turns its outputs off.
    if (run_.counting == Counting::Nothing || run_.endReported || EndTime() > now) {
        return {};
    }
    run_.ended = true;
    run_.endReported = true;
    if (run_.sampling) {
        outputs_.on = false;
    }
    return {"0028"};
}

std::optional<double> TestSetDevice::NextEventTime() const {
    if (run_.counting == Counting::Nothing || run_.endReported) {
        return std::nullopt;
    }
    const double end = EndTime();
    // An end that never comes gives no event, so Run waits only on input and late replies.
    if (!std::isfinite(end)) {
        return std::nullopt;
    }
    return end;
}

std::string TestSetDevice::FlagsReply(double now) const {
    const double elapsed = Elapsed(now);
    const double rate = CountRate();
    const auto timeCounts = static_cast<std::uint32_t>(std::llround(elapsed * TimeBase()));
    // The small epsilon keeps a count that lands just under a whole number, such as 2.9999999999,
    // from flooring to 2; once the run has ended, progress is exactly the target.
    const auto progress =
        static_cast<std::uint32_t>(run_.ended ? run_.target : std::floor(elapsed * rate + 1e-9));
    const auto revolutions =
        static_cast<std::uint32_t>(std::floor(elapsed * RevolutionsPerSecond() + 1e-9));
    // For a pulse test, the time of the last whole pulse.
    std::uint32_t pulseTime = timeCounts;
    if (run_.counting == Counting::Pulses && rate > 0 && !run_.ended) {
        // Example: at 4 pulses a second and 1.3 s elapsed, progress is 5, so the time reported is
        // that of 1.25 s, not 1.3 s.
        pulseTime = static_cast<std::uint32_t>(std::llround(progress / rate * TimeBase()));
    }
    return "0033," + Words32(progress) + "," + Words32(timeCounts) + "," + Words32(revolutions) +
           "," + Words32(pulseTime);
}

std::string TestSetDevice::EnergyReply(const char* code, bool reactive, double now) const {
    const double elapsed = Elapsed(now);
    const int rangeMode = ElementCode();
    const double t = TimeBase() * 3600;
    const double largest = std::max({outputs_.amps[0], outputs_.amps[1], outputs_.amps[2]});
    std::string reply = code;
    // Per phase, energy is in watt-hours raised by the standard's error, and the full scale is 6
    // times the voltage range top times the current range top. The accumulator is energy times
    // TimeBase·3600·2^30 over full scale times rangeMode, and a phase with no matching range reads
    // 0.
    for (int p = 0; p < 3; ++p) {
        // What the test set's standard reads, with its own error.
        const double energy = (reactive ? Vars(p) : Watts(p)) * elapsed / 3600 *
                              (1 + config_.standardErrorPercent[p] / 100);
        const auto voltage = tables_.VoltageRange(outputs_.volts[p]);
        const auto current =
            tables_.CurrentRange(rangeMode == 2 ? largest : outputs_.amps[p], config_.model);
        const double fullScale = voltage && current ? 6 * voltage->top * current->top : 0;
        const double accumulator =
            fullScale > 0 ? energy * t * 1073741824.0 / (fullScale * rangeMode) : 0;
        // A run stopped with time elapsed still shows its accumulated energy; only outputs that
        // are off with no elapsed time read 0.
        reply += "," + Words64(outputs_.on || elapsed > 0 ? accumulator : 0);
    }
    // The elapsed time follows as time-base counts.
    return reply + "," + Words32(static_cast<std::uint32_t>(std::llround(elapsed * TimeBase())));
}

std::string TestSetDevice::RmsReply(const char* code, bool current) const {
    const int rangeMode = ElementCode();
    const double largest = std::max({outputs_.amps[0], outputs_.amps[1], outputs_.amps[2]});
    std::string reply = code;
    for (int p = 0; p < 3; ++p) {
        double scaled = 0;  // the value over its range's full scale
        if (outputs_.on && current) {
            // With rangeMode 2 all phases share the range of the largest current, and the value is
            // taken over twice its full scale.
            const bool common = rangeMode == 2;
            const auto range =
                tables_.CurrentRange(common ? largest : outputs_.amps[p], config_.model);
            if (range && range->fullScale > 0) {
                scaled = outputs_.amps[p] / ((common ? 2 : 1) * range->fullScale);
            }
        } else if (outputs_.on) {
            const auto range = tables_.VoltageRange(outputs_.volts[p]);
            if (range && range->fullScale > 0) {
                scaled =
                    outputs_.volts[p] * (1 + config_.voltsErrorPercent / 100) / range->fullScale;
            }
        }
        // Each phase reports 1440 times the square of the scaled value in millionths: scaled 0.5
        // gives 1440 × 500000² = 3.6e14, and outputs that are off report 0.
        reply += "," + Words64(1440 * (scaled * 1e6) * (scaled * 1e6));
    }
    return reply + ",0000,0000";
}

std::string TestSetDevice::Status(double now) const {
    // Indexed by the Counting value, so the order of these names has to match that enumeration's;
    // the count shown is elapsed time times the current rate.
    static const char* kCounting[] = {
        "idle",    "timing",      "counting disk flags",  "counting pulses",
        "jogging", "calibrating", "counting register kWh"};
    char text[256];
    std::snprintf(text, sizeof text,
                  "model %d, outputs %s, %s: %.0f of %.0f, %.2f s, disk %.3f rev/s%s, demand "
                  "register %.4f kW",
                  config_.model, outputs_.on ? "on" : "off",
                  kCounting[static_cast<int>(run_.counting)], Elapsed(now) * CountRate(),
                  run_.target, Elapsed(now), RevolutionsPerSecond(), run_.ended ? ", ended" : "",
                  MeterDemandKw());
    return text;
}

// What the meter's demand register shows: the --demand-reading given, else the
// power the meter registers at the outputs applied now.
double TestSetDevice::MeterDemandKw() const {
    if (config_.meter.demandReading > 0) {
        return config_.meter.demandReading;
    }
    if (!outputs_.on) {
        return 0;
    }
    // Each phase's watts are weighted by its registration, and the sign is dropped so reversed
    // power reads as positive kW.
    double watts = 0;
    for (int p = 0; p < 3; ++p) {
        watts += config_.meter.registration[p] / 100 * Watts(p);
    }
    return std::fabs(watts) / 1000;
}

}  // namespace tarvex::sim
