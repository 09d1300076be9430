// The message catalogue: the user's locale, chosen from the environment, and the translations of
// the texts shown to the player, read from one gettext message-object file.
#pragma once

#include <string>

namespace i18n {

// Chooses the locale from LANG (or LC_ALL) and loads its catalogue from "/usr/share/locale/".
// Called once at start-up, before anything is translated.
void init();
// init with another folder (ending in "/") in place of "/usr/share/locale/"; lets tests supply
// their own catalogues. Forgets any earlier locale and catalogue.
void init_from(const std::string& locale_root);

// The translation of id, or id itself (the very object passed in) when there is none.
const std::string& tr(const std::string& id);
const std::string& get_locale();
// "/usr/share/locale/" followed by the current locale.
std::string locale_dir();

}  // namespace i18n
