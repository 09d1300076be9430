#include "objects/custom_object_type.hpp"

custom_object_type::custom_object_type(const std::string& id) : id_(id) {}
