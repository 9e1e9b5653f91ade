import {
  Activity,
  Copy,
  FolderOpen,
  GitBranch,
  GitCommitHorizontal,
  HardDrive,
  LayoutDashboard,
  MessageSquare,
  RefreshCw,
  Settings,
  Terminal,
  X,
  Zap,
} from "lucide-react";
import { invoke, type CliStatus, type PageId, type Stats } from "../../bridge";
import { cliInstallCommand } from "../cli-install";
import { ActionButton, Badge, EmptyState, Icon, RefreshButton, RelativeTime, type CopyFeedback } from "../../components";
import { countKey, desktopText, formatDateTime, useI18n } from "../../i18n";
import {
  categoryTarget,
  cliCardBadge,
  cliCardShown,
  commitPageUrl,
  countSum,
  formatSizeKb,
  STAT_CARDS,
  syncStatusLook,
} from "./dashboard-rules";
import { OnboardingChecklist } from "./OnboardingChecklist";
import { useDashboard } from "./useDashboard";

export interface DashboardPageProps {
  active: boolean;
  onNavigate: (page: PageId) => void;
  /** The command that installs the CLI; the build's own unless given. */
  installCommand?: string | null;
}

const NOT_INITIALIZED = "Penlore not initialized";

function openOutside(url: string): void {
  invoke("plugin:opener|open_url", { url }).catch((error) => console.error("open_url failed:", error));
}

/** The first page: counters, the CLI hint, sync state, recent activity, one item to revisit and quick facts. */
export function DashboardPage({ active, onNavigate, installCommand = cliInstallCommand() }: DashboardPageProps) {
  const t = useI18n((s) => s.t);
  const page = useDashboard(active, onNavigate);
  const { stats, recent, error, review, preview, clipboardStatus, editorConfigured, cliStatus, gitStatus, lastSyncFailed, copy, refresh, showCategory, openItem } = page;

  if (error) {
    return (
      <div className="plx-page" data-page="dashboard">
        <EmptyState full icon={GitBranch} title={desktopText(error)} description={error === NOT_INITIALIZED ? t("dashboard.initHint") : undefined} />
      </div>
    );
  }
  if (!stats) {
    // A still placeholder of the counters: nothing moves while the
    // application's start-up work runs.
    return (
      <div className="plx-page" data-page="dashboard">
        <div className="plx-page-scroll">
          <div className="plx-page-frame plx-dashboard">
            <header className="plx-page-header">
              <Icon icon={LayoutDashboard} className="plx-page-header-icon" tone="accent" />
              <h1 className="plx-page-header-title">{t("dashboard.title")}</h1>
              <span className="plx-dashboard-muted" role="status">
                {t("dashboard.loading")}
              </span>
            </header>
            <StatCards stats={null} onOpen={showCategory} />
          </div>
        </div>
      </div>
    );
  }

  const remote = gitStatus?.git_remote ?? "";
  const commitId = gitStatus?.last_commit_id ?? "";
  const commitUrl = commitPageUrl(remote, commitId);
  const syncLook = gitStatus ? syncStatusLook(gitStatus, t, lastSyncFailed) : null;
  const checkedAt = gitStatus?.checked_at || gitStatus?.last_commit_time || "";
  const totalFiles = stats.tracked_files ?? countSum(stats);

  return (
    <div className="plx-page" data-page="dashboard">
      <div className="plx-page-scroll">
        <div className="plx-page-frame plx-dashboard">
          <header className="plx-page-header">
            <Icon icon={LayoutDashboard} className="plx-page-header-icon" tone="accent" />
            <h1 className="plx-page-header-title">{t("dashboard.title")}</h1>
            <div className="plx-page-header-actions">
              {clipboardStatus ? (
                <button
                  type="button"
                  className="plx-status-pill plx-dashboard-clipboard-pill"
                  data-tone={clipboardStatus.watching ? "success" : "muted"}
                  onClick={() => onNavigate("clipboard")}
                >
                  <span className="plx-dashboard-dot" />
                  {t(clipboardStatus.watching ? "dashboard.clipboardActive" : "dashboard.clipboardInactive")}
                </button>
              ) : null}
              <RefreshButton onClick={refresh} />
            </div>
          </header>

          <OnboardingChecklist
            hasConversations={stats.conversations > 0}
            clipboardActive={clipboardStatus?.watching ?? false}
            editorConfigured={editorConfigured}
            onNavigate={onNavigate}
          />

          {installCommand !== null && cliCardShown(page.cliDismissed, cliStatus, installCommand) ? (
            <CliCard status={cliStatus} installCommand={installCommand} copy={copy} onNavigate={onNavigate} onDismiss={page.dismissCli} />
          ) : null}

          <StatCards stats={stats} onOpen={showCategory} />

          {countSum(stats) === 0 && recent.length === 0 ? (
            <EmptyState compact title={t("dashboard.emptyGuideTitle")} description={t("dashboard.emptyGuideDesc")} />
          ) : null}

          {remote !== "" && gitStatus && syncLook ? (
            <div className="plx-dashboard-pair">
              <section className="plx-card" data-testid="sync-card">
                <div className="plx-card-head">
                  <Icon icon={RefreshCw} size="sm" tone="accent" />
                  <span className="plx-card-title">{t("dashboard.syncStatus")}</span>
                </div>
                <div className="plx-dashboard-sync-text" data-tone={syncLook.tone}>
                  {syncLook.text}
                </div>
                {checkedAt ? <div className="plx-dashboard-muted">{formatDateTime(checkedAt)}</div> : null}
              </section>
              <section className="plx-card" data-testid="commit-card">
                <div className="plx-card-head">
                  <Icon icon={GitCommitHorizontal} size="sm" tone="accent" />
                  <span className="plx-card-title">{t("dashboard.lastCommit")}</span>
                </div>
                {commitUrl && commitId ? (
                  <button type="button" className="plx-dashboard-link plx-mono-text" title={t("dashboard.openCommitPage")} onClick={() => openOutside(commitUrl)}>
                    {commitId}
                  </button>
                ) : (
                  <span className="plx-mono-text">{commitId || "—"}</span>
                )}
                {gitStatus.last_commit_time ? <div className="plx-dashboard-muted">{formatDateTime(gitStatus.last_commit_time)}</div> : null}
              </section>
            </div>
          ) : null}

          <section className="plx-card">
            <div className="plx-card-head">
              <Icon icon={Activity} size="sm" tone="accent" />
              <span className="plx-card-title">{t("dashboard.recentActivity")}</span>
            </div>
            {recent.length === 0 ? (
              <div className="plx-dashboard-muted">{t("dashboard.noActivity")}</div>
            ) : (
              <ul className="plx-dashboard-recent">
                {recent.map((item) => {
                  const target = categoryTarget(item.category);
                  return (
                    <li key={item.path}>
                      <button type="button" className="plx-dashboard-recent-row" onClick={() => openItem(item)}>
                        <Icon icon={target.icon} size="sm" tone={target.tone} />
                        <span className="plx-dashboard-recent-name">{item.name}</span>
                        <span className="plx-dashboard-muted">
                          <RelativeTime text={item.modified} shown={active} />
                        </span>
                      </button>
                    </li>
                  );
                })}
              </ul>
            )}
          </section>

          {review ? (
            <section className="plx-card plx-dashboard-review" role="button" tabIndex={0} data-testid="review-card" onClick={() => openItem(review)}>
              <div className="plx-card-head">
                <Icon icon={RefreshCw} size="sm" tone="warning" />
                <span className="plx-card-title">{t("dashboard.todayReview")}</span>
                <span className="plx-dashboard-grow" />
                <ActionButton
                  variant="ghost"
                  onClick={(e) => {
                    e.stopPropagation();
                    void page.loadReview();
                  }}
                >
                  {t("dashboard.shuffle")}
                </ActionButton>
              </div>
              <div className="plx-dashboard-review-name">{review.name}</div>
              {preview ? <p className="plx-dashboard-review-preview">{preview}</p> : null}
              <div className="plx-dashboard-muted">
                <RelativeTime text={review.modified} shown={active} />
              </div>
            </section>
          ) : null}

          <section className="plx-card">
            <div className="plx-card-head">
              <Icon icon={Zap} size="sm" tone="accent" />
              <span className="plx-card-title">{t("dashboard.quickInfo")}</span>
            </div>
            <div className="plx-dashboard-quick">
              <div>
                <Icon icon={FolderOpen} size="xs" />
                <span>{gitStatus?.sync_dir ?? ""}</span>
              </div>
              <div title={remote || undefined}>
                <Icon icon={GitBranch} size="xs" />
                <span>{remote || t("dashboard.noRemote")}</span>
              </div>
              <div>
                <Icon icon={Terminal} size="xs" />
                <span>CLI: penlore --help</span>
              </div>
              <div>
                <Icon icon={MessageSquare} size="xs" />
                <span>{t(countKey("dashboard.totalFiles", totalFiles), totalFiles)}</span>
              </div>
              <div>
                <Icon icon={HardDrive} size="xs" />
                <span>{formatSizeKb(stats.repository_size_kb ?? stats.total_size_kb)}</span>
              </div>
            </div>
          </section>
        </div>
      </div>
    </div>
  );
}

/** The five counters that lead to their pages; a still dash for each until the counts come. */
function StatCards({ stats, onOpen }: { stats: Stats | null; onOpen: (category: string) => void }) {
  const t = useI18n((s) => s.t);
  return (
    <div className="plx-dashboard-stats" data-loading={stats ? undefined : "true"}>
      {STAT_CARDS.map((card) => {
        const target = categoryTarget(card.category);
        return (
          <button key={card.field} type="button" className="plx-dashboard-stat" data-tone={target.tone} onClick={() => onOpen(card.category)}>
            <Icon icon={target.icon} size="md" tone={target.tone} />
            <span className="plx-dashboard-stat-label">{t(card.label)}</span>
            <span className="plx-dashboard-stat-value">{stats ? stats[card.field] : "–"}</span>
          </button>
        );
      })}
    </div>
  );
}

interface CliCardProps {
  status: CliStatus | null;
  installCommand: string;
  copy: CopyFeedback;
  onNavigate: (page: PageId) => void;
  onDismiss: () => void;
}

/** The hint to install the command-line tool, while it is missing or outdated and not dismissed. */
function CliCard({ status, installCommand, copy, onNavigate, onDismiss }: CliCardProps) {
  const t = useI18n((s) => s.t);
  return (
    <section className="plx-card plx-dashboard-cli" data-testid="cli-card">
      <div className="plx-dashboard-cli-text">
        <div className="plx-card-head">
          <Icon icon={Terminal} size="md" tone="accent" />
          <span className="plx-card-title">{t("dashboard.cliCardTitle")}</span>
          <Badge tone="warning">{cliCardBadge(status, t)}</Badge>
        </div>
        <p className="plx-dashboard-muted">{t("dashboard.cliCardDesc")}</p>
      </div>
      <div className="plx-dashboard-cli-actions">
        <ActionButton variant="primary" icon={Copy} onClick={() => void copy.copy(installCommand, "cli")}>
          {t("dashboard.cliCardCopyInstallCommand")}
        </ActionButton>
        <ActionButton variant="icon" icon={Settings} title={t("nav.settings")} aria-label={t("nav.settings")} onClick={() => onNavigate("settings")} />
        <ActionButton
          variant="icon"
          icon={X}
          title={t("dashboard.cliCardDismiss")}
          aria-label={t("dashboard.cliCardDismiss")}
          onClick={onDismiss}
        />
      </div>
    </section>
  );
}
