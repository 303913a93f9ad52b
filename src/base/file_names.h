// Turning a file name written in a template into the path the engine opens.
// Used for templates, databases, included files and the file tags alike.
#pragma once

#include <string>

// Resolves `name` relative to the template at `basePath` (its folder is the
// text up to its last "/", else its last ":"):
//   "*rest"  absolute path when the AbsolutePath preference is above 0, else
//            the "*" is dropped and resolution goes on;
//   "\"x\""  loses the quotes;
//   "^x"     the globals folder (engine folder + "/Globals/", or the
//            sandbox's folder + "Globals/");
//   "/x"     appended to `rootFolder` (or the sandbox's web folder);
//   other    appended to the template's folder.
// The result is cleaned up like every engine path. Null texts count as "".
std::string ResolveFileName(const char* basePath, const char* name, const char* rootFolder);

// The folder part of a template path, up to and with its last "/" (else its
// last ":"); empty when it has neither.
std::string TemplateFolder(const char* basePath);

// When `path` contains (any case) the name of one of the engine's own
// templates, the path becomes that name alone (in the sandbox's folder when
// the thread is bound to one, also in root mode): they are always taken from
// the engine's folder, or the sandbox's.
void MapEngineTemplateName(std::string& path);
