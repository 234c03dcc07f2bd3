// kelvaro-cli read --output FILE: the site document written whole or not at all, and readable
// by its owner alone when it holds a key in clear (as a saved trace is written).
#pragma once

#include <string>

// Writes `text` to `path`; `private_file`: mode 0600. False with `error` (naming the file and
// why); a file this call made is removed again then.
bool write_document_file(const std::string& path, const std::string& text, bool private_file, std::string& error);
