#pragma once

#include <string>

namespace engine {

// What was guessed of a table file's layout where it is not the plain case
// (a header line of names, the comma or, in a .tsv file, the tab, nothing
// left out), so that the user can see a wrong guess and correct it in the
// override file.
struct LayoutGuess {
    bool noHeader = false;
    int headerLines = 1;       // more than one: group titles above the names
    char delimiter = 0;        // 0: the plain one; ' ' for runs of blanks
    bool blankAfterDelimiter = false;
    bool descriptionSkipped = false;
    bool totalsSkipped = false;
    std::string overrideFile;  // the file that corrects the guess, without the folder

    bool any() const
    {
        return noHeader || headerLines > 1 || delimiter || blankAfterDelimiter || descriptionSkipped
            || totalsSkipped;
    }
};

} // namespace engine
