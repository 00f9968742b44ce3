#pragma once
// How the outside tools (makesis, signsis, makekeys, bmconv) tell a failure
// to whoever ran them: on standard error as "<tool>: <text>", whatever
// their output says for the programs that read it.
//
// Once only: where standard error leads to the same place as standard
// output (one terminal, or one file for both), a line the output already
// holds is not written a second time.
//
//   toolreport::tell("makesis", "the password is not correct");  // always
//   toolreport::tellAlso("bmconv", lastLine(out));   // a line of the output

#include <QByteArray>
#include <QString>

namespace toolreport {

// Whether standard error leads to the same file, pipe or terminal as
// standard output, or both lead to terminals.
bool errorFollowsOutput();

// Whether standard input is a terminal (someone may type at it).
bool inputIsTerminal();

// Writes "<tool>: <text>" and a line end on standard error (a text that
// already starts with "<tool>: " keeps its one prefix).
void tell(const char *tool, const QString &text);

// The same for a text the output holds as a line of its own: written only
// where standard error does not lead to the output.
void tellAlso(const char *tool, const QString &text);

// Writes the bytes on standard output and flushes them. A write that
// fails (a full disk, a closed pipe, /dev/full) is kept for endOutput.
void writeOutput(const QByteArray &bytes);

// The tool's exit code once its output is flushed: `code`, or 1 in place
// of 0 when a write on standard output failed, which is then said on
// standard error ("<tool>: cannot write the output: No space left on
// device"). Whoever reads the output must not take a part of it for all.
//
//   return toolreport::endOutput("makekeys", makekeys::run(args, console));
int endOutput(const char *tool, int code);

// The output's last line that is not blank, without its line end.
QString lastLine(const QByteArray &output);

} // namespace toolreport
