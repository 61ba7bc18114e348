// SPDX-License-Identifier: GPL-3.0-or-later
#include "application.h"

#include "ui/about/aboutbox.h"

#include <memory>
#include <vector>

namespace korvelo {

namespace {

// Each box lives on the heap, so a pointer handed out stays valid when the vector grows.
std::vector<std::unique_ptr<TAboutBox>>& boxes()
{
    static std::vector<std::unique_ptr<TAboutBox>> instance;
    return instance;
}

}  // namespace

TAboutBox* createAboutBox()
{
    boxes().push_back(std::make_unique<TAboutBox>(nullptr));
    return boxes().back().get();
}

QList<TAboutBox*> aboutBoxes()
{
    QList<TAboutBox*> list;
    for (const auto& box : boxes())
        list.append(box.get());
    return list;
}

void destroyAboutBoxes()
{
    // Deletes the boxes, so pointers from createAboutBox() and aboutBoxes() dangle from here on.
    boxes().clear();
}

}  // namespace korvelo
