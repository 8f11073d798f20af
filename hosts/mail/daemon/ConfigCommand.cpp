/*
 * Loads each filter's add-on, lets its configuration panel archive itself over the filter's
 * settings in the chain, and then saves the whole chain. The chain is changed in place, so the
 * save must come after the last filter. A filter that cannot be loaded is reported and skipped,
 * and the save still happens.
 */
#include "ConfigCommand.h"

#include <stdio.h>

#include <Errors.h>
#include <Image.h>
#include <MailChain.h>
#include <MailFilter.h>
#include <Message.h>
#include <View.h>

#include "ChainSettings.h"

namespace {

// The filter's settings as its panel archives them; false when the add-on
// cannot be loaded (its settings stay as they were).
bool ConfigureFilter(BMailChain* chain, int32 index)
{
	const char* addOn = chain->FilterAddOn(index);
	image_id image = load_add_on(addOn);
	if (image < 0) {
		fprintf(stderr, "mail_daemon: filter %s: cannot load it (%s); its settings are kept\n",
		        addOn, status_text(image));
		return false;
	}
	// Starts empty, so an add-on without descriptive_name is listed by its path in the message
	// below.
	char name[kMailFilterNameLength] = "";
	void* symbol = NULL;
	if (get_image_symbol(image, "descriptive_name", B_SYMBOL_TYPE_TEXT, &symbol) == B_OK)
		reinterpret_cast<descriptive_name_func>(symbol)(chain->FilterSettings(index), name);
	name[sizeof(name) - 1] = '\0';

	BMessage* settings = chain->FilterSettings(index);
	if (get_image_symbol(image, "instantiate_config_panel", B_SYMBOL_TYPE_TEXT, &symbol) ==
	    B_OK) {
		auto instantiate = reinterpret_cast<instantiate_config_panel_func>(symbol);
		if (BView* panel = instantiate(settings, chain->MetaData())) {
			BMessage archived;
			// The settings are replaced only if archiving worked; a failed archive or an add-on
			// without a panel leaves them alone.
			if (panel->Archive(&archived, true) == B_OK)
				*settings = archived;
			// The panel's code lives in the add-on, so it has to be deleted before unload_add_on.
			delete panel;
		}
	}
	printf("%s (%s): settings stored, %d field%s\n", name[0] ? name : addOn, addOn,
	       static_cast<int>(settings->CountNames(B_ANY_TYPE)),
	       settings->CountNames(B_ANY_TYPE) == 1 ? "" : "s");
	unload_add_on(image);
	return true;
}

} // namespace

int RunConfig(BMailChain* chain, const std::string& settingsPath)
{
	for (int32 i = 0; i < chain->CountFilters(); i++)
		ConfigureFilter(chain, i);
	if (status_t status = SaveChainSettings(settingsPath, *chain); status != B_OK) {
		fprintf(stderr, "mail_daemon: cannot write %s: %s\n", settingsPath.c_str(),
		        status_text(status));
		return 1;
	}
	printf("mail_daemon: chain stored in %s\n", settingsPath.c_str());
	return 0;
}
