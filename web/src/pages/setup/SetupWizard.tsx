import { Sparkles } from "lucide-react";
import { EmptyState } from "../../components";

export interface SetupWizardProps {
  onComplete: (needsRemoteSync: boolean) => void;
}

// The first-run view; its steps come with their own work.
export function SetupWizard(_props: SetupWizardProps) {
  return (
    <div className="plx-page" data-page="setup">
      <EmptyState full icon={Sparkles} title="Welcome to Penlore" />
    </div>
  );
}
