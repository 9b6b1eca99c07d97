// The menu buttons of the recipe (post-upload action, run folder) and the disclosure of the
// advanced upload options and of the artifact's details. The command tokens and the readiness
// menu are the view's (ShareScreenView).
//
// Menus are rebuilt whole after every change so their check marks follow the draft; a choice
// changes the screen's draft, which every edit of the other fields has already written.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"

#include "TarvoShareExtension/Share/Screen/RecipeMenuRules.h"

namespace tarvo {

using namespace platform;

void ShareViewController::updatePostUploadMenu() {
    if (screen_.postUploadButton->configuration) {
        auto configuration = *screen_.postUploadButton->configuration;
        configuration.title = std::string(share::recipeTitle(draft.postUploadAction));
        screen_.postUploadButton->configuration = std::move(configuration);
    }
    std::vector<UIMenuElement> actions;
    for (const PostUploadAction recipe : EnumCases<PostUploadAction>::allCases) {
        auto action = UIAction::make(std::string(share::recipeTitle(recipe)), [weak = weakSelf(), recipe] {
            auto self = weak.lock();
            if (!self) return;
            self->drafts_.apply(share::choosingRecipe(self->draft, recipe));
            self->personChanged();
        });
        action->state = recipe == draft.postUploadAction ? UIAction::State::on : UIAction::State::off;
        actions.emplace_back(std::move(action));
    }
    screen_.postUploadButton->menu = UIMenu::make("After upload recipe", std::move(actions));
    screen_.postUploadButton->showsMenuAsPrimaryAction = true;
}

void ShareViewController::updateWorkingDirectoryMenu() {
    const PostUploadWorkingDirectory effective =
        share::effectiveRunFolder(draft.postUploadAction, draft.deployWorkingDirectory);
    if (screen_.workingDirectoryButton->configuration) {
        auto configuration = *screen_.workingDirectoryButton->configuration;
        configuration.title = "Run in: " + std::string(share::runFolderTitle(effective));
        screen_.workingDirectoryButton->configuration = std::move(configuration);
    }
    std::vector<UIMenuElement> actions;
    for (const PostUploadWorkingDirectory folder : share::offeredRunFolders(draft.postUploadAction)) {
        auto action = UIAction::make(std::string(share::runFolderTitle(folder)), [weak = weakSelf(), folder] {
            auto self = weak.lock();
            if (!self) return;
            self->drafts_.apply(share::choosingRunFolder(self->draft, folder));
            self->personChanged();
        });
        action->state = folder == effective ? UIAction::State::on : UIAction::State::off;
        actions.emplace_back(std::move(action));
    }
    screen_.workingDirectoryButton->menu = UIMenu::make("Run command in", std::move(actions));
    screen_.workingDirectoryButton->showsMenuAsPrimaryAction = true;
}

void ShareViewController::toggleAdvancedUploadOptions() {
    state_.advancedUploadOptionsExpanded = !state_.advancedUploadOptionsExpanded;
    setNeedsUpdateProperties();
}

void ShareViewController::toggleArtifactDetails() {
    state_.artifactDetailsExpanded = !state_.artifactDetailsExpanded;
    screen_.crossDissolveInsightCard();
    setNeedsUpdateProperties();
}

}  // namespace tarvo
