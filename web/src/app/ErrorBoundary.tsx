import { Component, type ErrorInfo, type ReactNode } from "react";

interface State {
  error: Error | null;
}

// The last guard of the window: a render error anywhere below replaces the
// whole content with this panel, whose texts are fixed (no language pack is
// trusted at this point). "Try again" renders the tree afresh.
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("[ErrorBoundary]", error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="plx-error-boundary" role="alert">
        <div className="plx-error-boundary-card">
          <div className="plx-error-boundary-head">
            <span className="plx-error-boundary-dot" />
            <h1>Something went wrong</h1>
          </div>
          <p>Penlore hit a render error. You can retry the current view below.</p>
          <pre className="plx-error-boundary-log plx-selectable">
            {error.message}
            {"\n\n"}
            {error.stack ?? ""}
          </pre>
          <button type="button" className="plx-button-primary" onClick={() => this.setState({ error: null })}>
            Try again
          </button>
        </div>
      </div>
    );
  }
}
