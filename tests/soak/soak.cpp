/*
 * Maps a session name and a seed to one finished run. The recipe table supplies both the list of
 * names and the lookup, so a new row there needs no change here.
 */
#include "soak/soak.h"

#include "soak/command_session.h"
#include "soak/pcdrv_session.h"
#include "soak/session_recipes.h"

const std::vector<std::string> &session_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const session_recipe &recipe : session_recipes())
            all.emplace_back(recipe.name);
        all.emplace_back("pcdrv");
        return all;
    }();
    return names;
}

seed_report soak_seed(const std::string &session, uint64_t seed) {
    // Each session draws its own numbers from the seed.
    const std::vector<session_recipe> &recipes = session_recipes();
    for (size_t i = 0; i < recipes.size(); ++i)
        if (session == recipes[i].name) return run_command_session(recipes[i], seed, i);
    // A name that matches no row ends up here, so callers must check names first. The table's size
    // is the first index no recipe uses.
    return run_pcdrv_session(seed, recipes.size());
}
