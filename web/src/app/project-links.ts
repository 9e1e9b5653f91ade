// The product's public addresses, fixed when the application is built.

export const PROJECT_URL = "https://github.com/penlore/penlore";
export const FEEDBACK_URL = `${PROJECT_URL}/issues/new?labels=feedback&title=Feedback%3A+`;
/** The one line that installs the command-line tool. */
export const CLI_INSTALL_COMMAND = "bash <(curl -fsSL https://raw.githubusercontent.com/penlore/penlore/main/scripts/install.sh)";
/** The hosting service's page for a new repository. */
export const NEW_REPOSITORY_URL = "https://github.com/new";
export const REMOTE_PLACEHOLDER = "git@github.com:user/repo.git";
