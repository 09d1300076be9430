#include "objects/custom_object_type.hpp"

#include "formula/formula_profiler.hpp"
#include "objects/object_events.hpp"

custom_object_type::custom_object_type(const std::string& id) : id_(id) {}

namespace {

const std::string& profiled_type_id(const custom_object_type* type) {
    return type->id();
}

// The profiler sits below the objects and names what it sampled through these.
struct register_profiler_names {
    register_profiler_names() {
        formula_profiler::set_object_names({profiled_type_id, get_object_event_str});
    }
} profiler_names_registered;

}  // namespace
