// The compiled-in pictures of the main dialog (made by app/art/make_art.cpp).
// GUI thread only: the bitmaps are toolkit objects.
#pragma once

#include <wx/bitmap.h>

#include "app/control_table.h"
#include "platform/ui_language.h"

// The picture `art` as a bitmap, with its painted words in `language` when it is captioned
// (the program's own Chinese unless told); an empty bitmap for Art::None.
wxBitmap ArtBitmap(Art art, platform::UiLanguage language = platform::UiLanguage::kChinese);

// The raw XPM data of `art` in `language`, or null for Art::None.
const char* const* ArtXpm(Art art, platform::UiLanguage language = platform::UiLanguage::kChinese);

// The look of a button held down, made from the look under the pointer: the picture one pixel
// lower and further right (the top row and left column repeat), a little darker. Transparent
// pixels stay transparent.
wxBitmap PressedLook(const wxBitmap& picture);

// The look of a button that has the keyboard focus: the picture with a ring of the focus colour
// drawn over its edge, two pixels wide, inside the part of it that a button of `shown` size
// shows (the toolkit centres a picture larger than its button). The ring is opaque also where
// the picture is transparent.
wxBitmap FocusLook(const wxBitmap& picture, const wxSize& shown);
