#include "toolbox/colour/weights.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Answers kept per request key. A handful of keys are live at a time (one or two pairs, one or
// two steps), so a list searched from the last hit beats a hash map; it is emptied when it
// grows past a bound that no real use reaches, so that callers cycling through keys cannot grow
// it without limit. Values live on the heap so that references handed out stay put.
template <class Key, class Value> class request_cache {
public:
    template <class Fetch> const Value& get(const Key& key, Fetch&& fetch) {
        if (last_ < entries_.size() && entries_[last_].first == key)
            return *entries_[last_].second;
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) {
                last_ = i;
                return *entries_[i].second;
            }
        auto value = std::make_unique<Value>(fetch());
        if (entries_.size() >= max_entries)
            clear();
        entries_.emplace_back(key, std::move(value));
        last_ = entries_.size() - 1;
        return *entries_.back().second;
    }

    void clear() {
        entries_.clear();
        last_ = 0;
    }

private:
    static constexpr std::size_t max_entries = 64;
    std::vector<std::pair<Key, std::unique_ptr<Value>>> entries_;
    std::size_t last_ = 0;
};

struct pair_key {
    std::uint32_t illuminant;
    std::uint32_t observer;
    bool operator==(const pair_key&) const = default;
};

struct step_key {
    std::uint32_t illuminant;
    std::uint32_t observer;
    int step;
    bool operator==(const step_key&) const = default;
};

struct weight_key {
    std::uint32_t illuminant;
    std::uint32_t observer;
    bool bandpass_corrected;
    int step;
    bool operator==(const weight_key&) const = default;
};

struct weights_state {
    request_cache<pair_key, colour_coordinates> whites;
    request_cache<pair_key, colour_coordinates> chromaticities;
    request_cache<step_key, colour_coordinates> step_whites;
    request_cache<weight_key, weight_set> weight_sets;

    void clear() {
        whites.clear();
        chromaticities.clear();
        step_whites.clear();
        weight_sets.clear();
    }
};

weights_state state;

// A disconnected Framework must fail requests, not be answered from what an earlier connection
// said; forgetting everything also covers a later reconnection.
bool cache_usable() {
    if (framework__services_started())
        return true;
    state.clear();
    return false;
}

} // namespace

colour_coordinates weights__get_reference_white(std::uint32_t illuminant, std::uint32_t observer) {
    if (!cache_usable())
        return framework__reference_white(illuminant, observer);
    return state.whites.get(pair_key{illuminant, observer},
                            [&] { return framework__reference_white(illuminant, observer); });
}

colour_coordinates weights__get_white_chromaticity(std::uint32_t illuminant,
                                                   std::uint32_t observer) {
    if (!cache_usable())
        return framework__white_chromaticity(illuminant, observer);
    return state.chromaticities.get(pair_key{illuminant, observer}, [&] {
        return framework__white_chromaticity(illuminant, observer);
    });
}

colour_coordinates weights__get_XYZ(std::uint32_t illuminant, std::uint32_t observer, int step) {
    if (!cache_usable())
        return framework__reference_white_for_step(illuminant, observer, step);
    return state.step_whites.get(step_key{illuminant, observer, step}, [&] {
        return framework__reference_white_for_step(illuminant, observer, step);
    });
}

const weight_set& weights__get_weight_set(std::uint32_t illuminant, std::uint32_t observer,
                                          bool bandpass_corrected, int step) {
    // Without a connection the request raises before anything is kept.
    cache_usable();
    return state.weight_sets.get(weight_key{illuminant, observer, bandpass_corrected, step}, [&] {
        return framework__weight_set(illuminant, observer, bandpass_corrected, step);
    });
}

void weights__start() {
    state.clear();
}

void weights__stop() {
    state.clear();
}
