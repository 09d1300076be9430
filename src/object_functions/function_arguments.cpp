#include "object_functions/function_arguments.hpp"

namespace {

template <typename T>
T* object_of_class(const variant& v) {
    // A null object is an object no class can convert, not a value of the wrong kind.
    if (v.is_null()) raise_type_error("could not convert type");
    return v.convert_to<T>();
}

}  // namespace

int integer_argument(const variant& v) {
    return v.as_int();
}

const std::string& string_argument(const variant& v) {
    return v.as_string();
}

entity_ptr entity_argument(const variant& v) {
    return entity_ptr(object_of_class<entity>(v));
}

level_ptr level_argument(const variant& v) {
    return level_ptr(object_of_class<level>(v));
}

custom_object_ptr custom_object_argument(const variant& v) {
    return custom_object_ptr(object_of_class<custom_object>(v));
}
