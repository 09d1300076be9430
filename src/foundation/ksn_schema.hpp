// Schemas of KSN elements, loaded from "data/schema.cfg": the attributes an element may and must
// have with their types, and the child elements it may and must contain.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <boost/regex.hpp>

#include "foundation/ksn_node.hpp"

class variant;

namespace ksn {

struct schema_error {
    explicit schema_error(const std::string& m) : message(m) {}
    std::string message;
};

class schema {
public:
    struct attribute_info {
        enum TYPE { TYPE_INTEGER, TYPE_BOOLEAN, TYPE_STRING, TYPE_LIST, TYPE_FORMULA, TYPE_REGEX };

        bool optional = false;
        int type = -1;
        std::shared_ptr<boost::regex> pattern;
        std::shared_ptr<attribute_info> element_type;
        int list_size = -1;

        void validate(const std::string& name, const std::string& value) const;
    };

    struct element_info {
        enum KIND { OPTIONAL, REQUIRED, REPEATED };
        std::string schema_id;
        int kind = OPTIONAL;
    };

    // Start-up only, before any document is parsed against a schema. A rule with a type the
    // grammar does not know throws schema_error.
    static void init(const_node_ptr root);
    static const schema* get(const std::string& id);

    explicit schema(const_node_ptr element);

    const std::string& id() const { return id_; }
    const schema* get_element_schema(const std::string& name) const;
    void validate_attribute(const std::string& name, const std::string& value) const;
    void validate_node(const_node_ptr node) const;
    bool has_attribute(const std::string& name) const;
    bool is_element_repeated(const std::string& name) const;
    // The text as a formula value of the attribute's declared type; undeclared ones stay strings.
    // Defined by the formula library with the formula views of nodes
    // (formula/ksn_node_callable.cpp), so that this library never needs the formula one.
    variant attribute_to_variant(const std::string& name, const std::string& text) const;

private:
    std::string id_;
    std::string default_prefix_;
    std::map<std::string, attribute_info> attributes_;
    std::map<std::string, element_info> elements_;
};

}  // namespace ksn
