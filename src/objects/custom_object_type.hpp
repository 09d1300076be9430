// The type of a scripted game object: what every object of one kind shares.
#pragma once

#include <string>

class custom_object_type {
public:
    explicit custom_object_type(const std::string& id);

    // The id under which the type was loaded.
    const std::string& id() const { return id_; }

private:
    std::string id_;
};
