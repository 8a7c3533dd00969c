// Rock Splitter's screen pictures: block letters written as text, one character per cell of an
// 80 by 25 grid over the playfield. Depends on OpenGL.
#pragma once

#include <string>

// Line feed ends a row; space and full stop are empty cells; any other character is a filled cell.
extern const std::string titlePicture;  // the title, shown until the first game starts
extern const std::string winPicture;    // "you win", shown when no rock is left
extern const std::string losePicture;   // "You LOSE!", shown when the ship and every shot are gone

// Draws every filled cell as a quad in the current GL colour and modelview transform.
void drawTextPicture(const std::string& picture);
