#pragma once

// Qt's own texts (the standard buttons Yes, No, OK and Cancel of the message boxes and dialogs) in
// the layout language: Qt's translations for Simplified (2052) and Traditional Chinese (1028), none
// for English. A later call replaces the earlier translation (a language change). False when the
// language has a translation and it could not be loaded.
bool InstallQtTranslations(int languageId);
