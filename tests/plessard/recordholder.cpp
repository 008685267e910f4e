// Another program keeping the data record of a folder, for the tests of two
// programs started in one folder: the data record of a memo of its own,
// driven over standard input, one command a line.
//   line TEXT   adds the line to the memo and saves; answers "saved" or
//               "failed: " and the reason on standard output
// At the end of its input it ends normally, and its record with the lock
// goes; a test that kills it leaves the lock of a program that has gone.
#include "plessard/datarecord.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: recordholder RECORD\n");
        return 2;
    }
    QPlainTextEdit memo;
    TDataRecord record(&memo, QString::fromLocal8Bit(argv[1]));
    std::string command;
    while (std::getline(std::cin, command)) {
        const std::string prefix = "line ";
        if (command.rfind(prefix, 0) != 0) {
            std::printf("unknown command\n");
        } else {
            record.AddLine(QString::fromStdString(command.substr(prefix.size())));
            try {
                record.Save();
                std::printf("saved\n");
            } catch (const std::exception &e) {
                std::printf("failed: %s\n", e.what());
            }
        }
        std::fflush(stdout);
    }
    return 0;
}
