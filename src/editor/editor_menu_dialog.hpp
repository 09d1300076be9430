// The menu bar along the editor's top edge and its popup menus.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/dialog.hpp"

class editor;

class editor_menu_dialog : public gui::dialog {
public:
    struct menu_item {
        std::string description;
        std::string hotkey;
        std::function<void()> action;
    };

    editor_menu_dialog(editor& e, int w, int h);
    void init();

    void show_menu(const std::vector<menu_item>& items);
    void execute_menu_item(const std::vector<menu_item>& items, int index);
    void show_file_menu();
    void show_edit_menu();
    void show_view_menu();
    void show_window_menu();
    void show_statistics_menu();
    void show_scripts_menu();

    void new_level();
    void open_level();
    void save_level_as();
    void switch_to_level(const std::string& level);

    // The entries of each menu as it would open now (tests read them).
    std::vector<menu_item> file_menu();
    std::vector<menu_item> edit_menu();
    std::vector<menu_item> view_menu();
    std::vector<menu_item> window_menu();
    std::vector<menu_item> statistics_menu();
    std::vector<menu_item> scripts_menu();
    const gui::widget_ptr& context_menu() const { return context_menu_; }

    // New Level's check of a typed name: empty when a new level of that name can be made in the
    // level folder, else why not.
    static std::string new_level_problem(const std::string& name);

private:
    editor& editor_;
    gui::widget_ptr context_menu_;
};
