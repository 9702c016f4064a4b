#pragma once

#include <cstdint>

// A button of the island's session area: a row's jump button, a file or action of the detail page, or
// one of the approval card's buttons. Compared by value.
struct IslandButton {
    enum class Kind {
        rowJump,
        detailFile,
        approve,
        reject,
        approvalJump,
        detailBack,
        detailGo,
        detailCopyCommand,
        detailCopyOutput,
    };

    Kind kind = Kind::approve;
    // The row of a rowJump button.
    std::uint32_t row = 0;
    // The file index of a detailFile button.
    int file = 0;

    static IslandButton rowJump(std::uint32_t row) { return { Kind::rowJump, row, 0 }; }
    static IslandButton detailFile(int index) { return { Kind::detailFile, 0, index }; }
    static IslandButton of(Kind kind) { return { kind, 0, 0 }; }

    bool operator==(const IslandButton&) const = default;
};
