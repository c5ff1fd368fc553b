// The families whose loader's parameters the boot file carries (its ROM
// header or its program: bit order, pilot, sync, widths): each reads nothing
// until a boot file names its loader, and a later boot file that names
// none turns it off again. What a family adds: how it finds its parameters
// in a boot file, when two sets are the same loader, and its reading.
#pragma once

#include <cstddef>
#include <cstdint>

#include "container/pulse_reader.h"
#include "decoding/detector.h"
#include "decoding/scan_events.h"
#include "decoding/two_width/decoder.h"

// What a new boot file that names the loader again does to the reading
// under way.
enum class NewBootFile : uint8_t {
    kEndsTheChain,      // the chain before it ends; the reading begins again
    kSameLoaderReadsOn  // with the same parameters the reading goes on
};

// Reader derives from BootKeyedReader<Reader, Parameters> and has:
//   bool parameters_from(const BootFile&, Parameters*);
//   bool same(const Parameters&, const Parameters&);
//   void begin();                 // parameters_ are set: start reading
// and either reads pulse by pulse:
//   void step(const PulseWindow&, uint64_t n);
//   void stop();                  // the boot file or the tape ends the chain
// or has its own:
//   void read(const PulseWindow&, uint64_t from, uint64_t end);
//   void boot_file_ends_reading();  // a new boot file ends what is read
//   void tape_ends(size_t end_offset);
template <class Reader, class Parameters>
class BootKeyedReader : public FamilyDetector {
public:
    void steps(const PulseWindow& window, uint64_t from, uint64_t end) final {
        follow_boot();
        if (active_) self().read(window, from, end);
    }

    void finish(size_t end_offset, uint64_t) final {
        if (active_) self().tape_ends(end_offset);
    }

protected:
    BootKeyedReader(ScanEvents* events, NewBootFile rule) : events_(events), rule_(rule) {}

    void read(const PulseWindow& window, uint64_t from, uint64_t end) {
        for (uint64_t n = from; n < end; ++n) self().step(window, n);
    }
    void boot_file_ends_reading() { self().stop(); }
    void tape_ends(size_t) { self().stop(); }

    ScanEvents* events_;
    Parameters parameters_{};

private:
    Reader& self() { return static_cast<Reader&>(*this); }

    void follow_boot() {
        const BootFile& boot = events_->boot;
        if (!boot_file_changed(boot, &boot_key_)) return;
        Parameters now{};
        const bool found = self().parameters_from(boot, &now);
        if (rule_ == NewBootFile::kSameLoaderReadsOn && found == active_ &&
            (!found || self().same(now, parameters_))) {
            return;
        }
        if (active_) self().boot_file_ends_reading();
        active_ = found;
        if (!found) return;
        parameters_ = now;
        self().begin();
    }

    NewBootFile rule_;
    bool active_ = false;
    size_t boot_key_ = 0;
};

// The row a family's blocks are read with: its widths, with the bit order,
// pilot and sync byte its boot file names.
inline TwoWidthFamily boot_keyed_row(const TwoWidthFamily& widths, bool msb_first, uint8_t pilot_byte,
                                     uint8_t sync_byte) {
    TwoWidthFamily row = widths;
    row.msb_first = msb_first;
    row.pilot_byte = pilot_byte;
    row.sync[0] = sync_byte;
    return row;
}

// A family whose boot file gives the two-width decoder its row and the
// block format its settings (Burner, Rack-It). Format has:
//   using Parameters = ...;  (with an == that tells one loader from another)
//   Format(ScanEvents*);  void set_parameters(const Parameters&);
// and the family gives the reader how it finds the parameters in a boot
// file and the row they make. The decoder starts afresh with new
// parameters: a block it had open when a boot file changed them is not
// this family's.
template <class Format>
class BootKeyedTwoWidthReader final
    : public BootKeyedReader<BootKeyedTwoWidthReader<Format>, typename Format::Parameters> {
    using Base = BootKeyedReader<BootKeyedTwoWidthReader<Format>, typename Format::Parameters>;

public:
    using Parameters = typename Format::Parameters;
    using FindParameters = bool (*)(const BootFile&, Parameters*);
    using MakeRow = TwoWidthFamily (*)(const Parameters&);

    BootKeyedTwoWidthReader(ScanEvents* events, FindParameters find_parameters, MakeRow make_row)
        : Base(events, NewBootFile::kSameLoaderReadsOn),
          find_parameters_(find_parameters),
          make_row_(make_row),
          format_(events) {}

    bool parameters_from(const BootFile& boot, Parameters* parameters) const {
        return find_parameters_(boot, parameters);
    }
    static bool same(const Parameters& a, const Parameters& b) { return a == b; }

    void begin() {
        row_ = make_row_(this->parameters_);
        format_.set_parameters(this->parameters_);
        decoder_.start(&row_, &format_, this->events_, nullptr);
    }
    void read(const PulseWindow& window, uint64_t from, uint64_t end) {
        decoder_.steps(window, from, end);
    }
    void boot_file_ends_reading() {}
    void tape_ends(size_t end_offset) { decoder_.finish(end_offset); }

private:
    FindParameters find_parameters_;
    MakeRow make_row_;
    Format format_;
    TwoWidthFamily row_;
    TwoWidthDecoder decoder_;
};
