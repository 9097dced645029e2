#include "BootTimeline.h"

#include <algorithm>
#include <array>

namespace horavex::core {

Timeline BootsOfRecords(const std::vector<BootEvent>& events, std::int64_t nowUs,
                        const std::function<bool(const std::string&)>& isPerson) {
    Timeline timeline;
    // Where each boot ends at the latest: the next boot's start, the last one now.
    std::vector<std::int64_t> limits;
    for (const BootEvent& e : events) {
        if (e.kind == BootEvent::Kind::Boot) {
            if (!limits.empty()) {
                limits.back() = e.atUs;
            }
            limits.push_back(nowUs);
        }
    }
    std::size_t boot = 0;
    bool open = false; // a boot has started and not shut down
    for (const BootEvent& e : events) {
        if (e.kind == BootEvent::Kind::Boot) {
            timeline.boots.push_back({e.atUs, e.atUs, false, {}});
            boot = timeline.boots.size() - 1;
            open = true;
            continue;
        }
        if (!open) {
            continue;
        }
        TimelineBoot& current = timeline.boots[boot];
        // A next boot that starts before this one (its record out of place) sets no limit.
        const std::int64_t limit = limits[boot] > current.startUs ? limits[boot] : nowUs;
        if (e.atUs < current.startUs || e.atUs > limit) {
            ++timeline.outOfPlace;
            continue;
        }
        current.lastUs = std::max(current.lastUs, e.atUs);
        if (e.kind == BootEvent::Kind::Shutdown) {
            current.shutdown = true;
            current.lastUs = e.atUs;
            open = false;
        } else if (e.kind == BootEvent::Kind::Login && current.user.empty() && !e.user.empty() &&
                   isPerson(e.user)) {
            current.user = e.user;
        }
    }
    return timeline;
}

bool IsGreeterAccount(std::string_view user) {
    static constexpr std::array<std::string_view, 7> greeters{
        "gdm", "Debian-gdm", "gdm-greeter", "lightdm", "sddm", "gnome-initial-setup", "greeter"};
    return std::find(greeters.begin(), greeters.end(), user) != greeters.end();
}

} // namespace horavex::core
