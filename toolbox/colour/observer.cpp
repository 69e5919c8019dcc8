/*
 * Forwards each observer query to the Framework client; only the report description and the
 * fallback code add their own logic, built on the validity and name answers.
 */
#include "toolbox/colour/observer.h"

#include "toolbox/environment/framework_client.h"

bool observer__is_valid(std::uint32_t observer) {
    return framework__observer_is_valid(observer);
}

std::string observer__name(std::uint32_t observer) {
    return framework__observer_name(observer);
}

std::string observer__description(std::uint32_t observer) {
    // A name of "10" gives "Observer:  10 degree", with two spaces after the colon.
    return "Observer:  " + observer__name(observer) + " degree";
}

std::uint32_t observer__count() {
    return framework__observer_count();
}

std::vector<std::uint32_t> observer__list() {
    return framework__observer_list();
}

std::uint32_t observer__or_default(std::uint32_t observer) {
    return observer__is_valid(observer) ? observer : observer_default;
}
