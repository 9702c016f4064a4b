#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

// A button of the island's session area: a row's jump button, a file or action of the detail page, or
// one of the approval card's buttons. Compared by value.
struct IslandButton {
    // In the order hashing counts them: approve is 0, detailFile 8.
    enum class Kind {
        approve,
        reject,
        approvalJump,
        rowJump,
        detailBack,
        detailGo,
        detailCopyCommand,
        detailCopyOutput,
        detailFile,
    };

    Kind kind = Kind::approve;
    // The row of a rowJump button.
    std::uint32_t row = 0;
    // The file index of a detailFile button.
    int file = 0;

    static IslandButton rowJump(std::uint32_t row) { return { Kind::rowJump, row, 0 }; }
    static IslandButton detailFile(int index) { return { Kind::detailFile, 0, index }; }
    static IslandButton of(Kind kind) { return { kind, 0, 0 }; }

    // Only the payload of the kind takes part: a rowJump's file or an approve's row never differ.
    bool operator==(const IslandButton& o) const
    {
        if (kind != o.kind)
            return false;
        if (kind == Kind::rowJump)
            return row == o.row;
        if (kind == Kind::detailFile)
            return file == o.file;
        return true;
    }

    // The form log lines use: the case name, with the payload in parentheses for rowJump and detailFile.
    QString text() const;
};

template <>
struct std::hash<IslandButton> {
    std::size_t operator()(const IslandButton& b) const noexcept
    {
        std::size_t h = std::size_t(b.kind);
        if (b.kind == IslandButton::Kind::rowJump)
            h = h * 1000003u ^ std::hash<std::uint32_t> {}(b.row);
        else if (b.kind == IslandButton::Kind::detailFile)
            h = h * 1000003u ^ std::hash<int> {}(b.file);
        return h;
    }
};
