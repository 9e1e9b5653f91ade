// The product's public addresses. The project page (and its new-issue form) is
// a build setting (VITE_PENLORE_PROJECT_URL), empty unless the build names one;
// without it the About area offers no link to it.

export function projectUrl(url: string = import.meta.env.VITE_PENLORE_PROJECT_URL ?? ""): string | null {
  const trimmed = url.trim().replace(/\/+$/, "");
  return trimmed === "" ? null : trimmed;
}

export function feedbackUrl(project: string | null = projectUrl()): string | null {
  return project === null ? null : `${project}/issues/new?labels=feedback&title=Feedback%3A+`;
}

/** The hosting service's page for a new repository. */
export const NEW_REPOSITORY_URL = "https://github.com/new";
export const REMOTE_PLACEHOLDER = "git@github.com:user/repo.git";
