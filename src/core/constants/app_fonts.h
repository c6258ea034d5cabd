#pragma once

#include <QStringList>

// The theme's font, shipped in the compiled-in assets.
namespace AppFonts {

// The family name the font files declare.
inline constexpr char kShippedFamily[] = "Plus Jakarta Sans";

// Registers the shipped font files, lets the theme's family name resolve to
// them and makes the theme font the application's default, with the
// system's sans-serif as the fallback. Returns the families that loaded
// (empty when none did, in which case every text uses the fallback).
QStringList load();

}  // namespace AppFonts
