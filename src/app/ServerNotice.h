#pragma once

#include <QString>

// The firmware server has no built-in address. A front end that finds none set says so and how to
// set it, instead of reporting a failed fetch from an empty address.
QString MissingServerNotice(const QString& machineSettingsFile);
